// Compiled against each core library by the layering test, which expects the include to fail: a
// core library sees Qt Core and the platform interfaces, never Qt Widgets.
#include <QPushButton>

int LayeringProbe() {
    return QPushButton().isDefault() ? 1 : 0;
}
