#pragma once
// The run's view on Linux: the window module is loaded, and the toolkit started, only when a
// person must see something (a failure to report, a window that stays open) and a display can be
// reached. A run that nobody looks at never starts the toolkit.
#include <optional>
#include <string>

#include "window/WindowModule.h"

class WindowOnDemand : public ProgramView {
  public:
    // The module's file name: it is loaded from beside the program's own file and nowhere else.
    WindowOnDemand(CorvaneRun& run, const char* moduleName);

    void showState() override;
    void setScreenCursor(ScreenCursor cursor) override;
    bool personPresent() override;
    bool showErrorBox(const std::string& title, const std::string& text) override;
    void endMessageLoop() override;

    // The window's message loop where a box brought the window and the run goes on in it.
    void runMessageLoop() override;

  private:
    // The window, loaded at the first box; nothing without a display or a working module.
    RunView* window();

    CorvaneRun& run_;
    std::optional<std::string> modulePath_;  // found at the start, while memory is plentiful
    std::string pathFailure_;                // why there is no modulePath_
    bool tried_ = false;
    RunView* window_ = nullptr;
    RunWindowEntry runWindow_ = nullptr;
};
