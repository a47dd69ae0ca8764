#pragma once

namespace keo::platform {
class ScreenRegistry;
}

namespace keo::registration {

// Makes this folder's screens known to the registry under their names.
void RegisterRegistrationScreens(platform::ScreenRegistry& registry);

}  // namespace keo::registration
