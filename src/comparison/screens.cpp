#include "comparison/screens.h"

#include "comparison/comparison_entry_screen.h"
#include "comparison/comparison_setup_screen.h"
#include "platform/screen_registry.h"

namespace keo::comparison {

void RegisterComparisonScreens(platform::ScreenRegistry& registry) {
    registry.Register(kSetupScreen, [] { return new 比較者設定(); });
    registry.Register(kEntryScreen, [] { return new 比較値設定(); });
}

}  // namespace keo::comparison
