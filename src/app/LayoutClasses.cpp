// The screen controllers that the application's layouts may name. Compiled into the executable
// itself (not the app library), so that the linker keeps these registrations.
#include "platform/shell/ClassRegistry.h"
#include "remote/ViewController.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    platform::registerClass(ViewController::staticMetaObject);
    return true;
}();
} // namespace
