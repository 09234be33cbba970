#pragma once
// The run's view on Linux: the window module is loaded, and the toolkit started, only when a
// person must see something (a failure to report, a window that stays open) and a display can be
// reached. A run that nobody looks at never starts the toolkit.
#include <optional>
#include <string>

#include "window/WindowModule.h"

class WindowOnDemand : public RunView {
  public:
    // The module's file name: it is loaded from beside the program's own file and nowhere else.
    WindowOnDemand(CorvaneRun& run, const char* moduleName);

    void showState() override;
    void setScreenCursor(ScreenCursor cursor) override;
    bool personPresent() override;
    void showErrorBox(const std::string& title, const std::string& text) override;
    void endMessageLoop() override;

    // After the run's first show: the window's message loop when the run goes on in a window,
    // until the run ends it.
    void runMessageLoop();

  private:
    // The window, loaded at the first need; nothing without a display or a working module.
    RunView* window();

    CorvaneRun& run_;
    std::optional<std::string> modulePath_;  // found at the start, while memory is plentiful
    std::string pathFailure_;                // why there is no modulePath_
    bool tried_ = false;
    RunView* window_ = nullptr;
    RunWindowEntry runWindow_ = nullptr;
};
