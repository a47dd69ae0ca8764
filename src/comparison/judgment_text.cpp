#include "comparison/judgment_text.h"

#include "common/comparison_scale.h"

namespace keo::comparison {

QString JudgmentSentence(const QString& rowName, const QString& columnName, int scaleIndex) {
    const auto quoted = [](const QString& name) { return QStringLiteral("「") + name + QStringLiteral("」"); };
    if (scaleIndex == common::kScaleOne) {
        return quoted(rowName) + QStringLiteral("と") + quoted(columnName) + QStringLiteral("は同じくらい重要");
    }
    // The whole number of the entry or of its mirror: 4 for "4", 3 for "1/3".
    const bool rowFirst = scaleIndex < common::kScaleOne;
    const int whole = static_cast<int>(common::ScaleValue(rowFirst ? scaleIndex : common::MirrorIndex(scaleIndex)));
    return quoted(rowFirst ? rowName : columnName) + QStringLiteral("は") + quoted(rowFirst ? columnName : rowName) +
           QStringLiteral("より %1 倍重要").arg(whole);
}

}  // namespace keo::comparison
