#include "window/WindowOnDemand.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/ModuleLoader.h"
#include "run/Report.h"
#include "text/Messages.h"

namespace {

// Whether the toolkit would find a display: none where the caller asked for a screen nobody sees.
bool displayNamed() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr &&
        (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0)) {
        return false;
    }
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace

WindowOnDemand::WindowOnDemand(CorvaneRun& run, const char* moduleName)
    : run_(run), modulePath_(platform::besideExecutable(moduleName, pathFailure_)) {}

RunView* WindowOnDemand::window() {
    if (std::exchange(tried_, true) || !displayNamed()) return window_;
    std::string reason = pathFailure_;
    void* module = modulePath_ ? platform::loadModule(*modulePath_, reason) : nullptr;
    void* open = module ? platform::moduleEntry(module, kOpenWindowEntry, reason) : nullptr;
    void* run = open ? platform::moduleEntry(module, kRunWindowEntry, reason) : nullptr;
    if (run == nullptr) {
        reportOnStandardError(run_.title(), message::cannotLoadWindow(reason));
        return nullptr;
    }
    runWindow_ = reinterpret_cast<RunWindowEntry>(run);
    window_ = reinterpret_cast<OpenWindowEntry>(open)(run_);
    return window_;
}

void WindowOnDemand::showState() {
    if (window_ != nullptr) window_->showState();
}

void WindowOnDemand::setScreenCursor(ScreenCursor cursor) {
    if (window_ != nullptr) window_->setScreenCursor(cursor);
}

// Told by the display alone: the toolkit starts only for a box.
bool WindowOnDemand::personPresent() {
    return displayNamed();
}

bool WindowOnDemand::showErrorBox(const std::string& title, const std::string& text) {
    RunView* shown = window();
    return shown != nullptr && shown->showErrorBox(title, text);
}

void WindowOnDemand::endMessageLoop() {
    if (window_ != nullptr) window_->endMessageLoop();
}

void WindowOnDemand::runMessageLoop() {
    // A run that has ended has nothing more to show, even where a box came after its end.
    if (window_ == nullptr || run_.exitCode()) return;
    runWindow_(*window_);
}
