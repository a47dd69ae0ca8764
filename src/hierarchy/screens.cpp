#include "hierarchy/screens.h"

#include "hierarchy/structure_editor_screen.h"
#include "platform/screen_registry.h"

namespace keo::hierarchy {

void RegisterHierarchyScreens(platform::ScreenRegistry& registry) {
    registry.Register(kStructureEditor, [] { return new 要因構成登録(); });
}

}  // namespace keo::hierarchy
