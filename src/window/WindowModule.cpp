// The entries of the window module.
#include "window/WindowModule.h"

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "window/FrmCorvane.h"

namespace {

// A machine without a screen still runs the window, off screen; the first platform that starts
// serves.
void chooseDisplayPlatform() {
    if (std::getenv("QT_QPA_PLATFORM") != nullptr) return;
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    ::setenv("QT_QPA_PLATFORM", wayland ? "wayland;xcb;offscreen" : "xcb;offscreen", 1);
}

// The toolkit sees no argument, so none of the card's can be taken for one of its options.
int toolkitArgc = 1;
char toolkitName[] = "Corvane";
char* toolkitArgv[] = {toolkitName, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) RunView* corvaneOpenWindow(CorvaneRun& run) {
    chooseDisplayPlatform();
    // Both live until the process ends, which it does without taking them apart.
    static auto* application = new QApplication(toolkitArgc, toolkitArgv);
    static auto* FormCorvane = new TFormCorvane(run);
    (void)application;
    return FormCorvane;
}

extern "C" __attribute__((visibility("default"))) void corvaneRunWindow(RunView& window) {
    static_cast<TFormCorvane&>(window).show();
    QApplication::exec();
}
