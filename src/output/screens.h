#pragma once

namespace keo::platform {
class ScreenRegistry;
}

namespace keo::output {

// Makes this folder's screens known to the registry under their names.
void RegisterOutputScreens(platform::ScreenRegistry& registry);

}  // namespace keo::output
