#pragma once

namespace keo::platform {
class ScreenRegistry;
}

namespace keo::hierarchy {

// Makes this folder's screens known to the registry under their names.
void RegisterHierarchyScreens(platform::ScreenRegistry& registry);

}  // namespace keo::hierarchy
