#pragma once

namespace keo::platform {
class ScreenRegistry;
}

namespace keo::evaluation {

// Makes this folder's screens known to the registry under their names.
void RegisterEvaluationScreens(platform::ScreenRegistry& registry);

}  // namespace keo::evaluation
