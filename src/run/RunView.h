#pragma once
// What a run needs of its window: the window shows the run's state, the screen cursor, the
// standard error box and the end of the message loop. The run owns every rule; a view only
// shows what the run holds, and hands a person's edits and clicks back to it.

#include <string>

enum class ScreenCursor { Default, HourGlass };

class RunView {
  public:
    virtual ~RunView() = default;

    // Shows the run state as it now stands: the fields, the list and the total's label.
    virtual void showState() = 0;
    virtual void setScreenCursor(ScreenCursor cursor) = 0;
    // Whether a person can answer a box and use a window kept open, as far as the view can tell
    // without starting its window (the display, the desktop); false on a screen nobody sees,
    // where the run must end by itself.
    virtual bool personPresent() = 0;
    // The standard error box: a modal box with the stop icon; returns once it is answered, true.
    // False at once where no window can show it to a person after all.
    virtual bool showErrorBox(const std::string& title, const std::string& text) = 0;
    // Ends the message loop at its next turn, and the window with it; the loop may not have
    // started yet. The exit code is the run's own to give.
    virtual void endMessageLoop() = 0;
};

// The view a program's entry makes: the run's view with the window's message loop.
class ProgramView : public RunView {
  public:
    // After the run's first show: the window on screen and its message loop, until the run ends
    // it; nothing where the run has ended.
    virtual void runMessageLoop() = 0;
};
