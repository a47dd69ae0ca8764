#include "evaluation/screens.h"

#include "evaluation/evaluation_screen.h"
#include "platform/screen_registry.h"

namespace keo::evaluation {

void RegisterEvaluationScreens(platform::ScreenRegistry& registry) {
    registry.Register(kEvaluationScreen, [] { return new 評価計算(); });
}

}  // namespace keo::evaluation
