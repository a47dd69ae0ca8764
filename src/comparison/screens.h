#pragma once

#include <QString>

namespace keo::platform {
class ScreenRegistry;
}

namespace keo::comparison {

inline const QString kSetupScreen = QStringLiteral("比較者設定");
inline const QString kEntryScreen = QStringLiteral("比較値設定");

// Makes this folder's screens known to the registry under their names.
void RegisterComparisonScreens(platform::ScreenRegistry& registry);

}  // namespace keo::comparison
