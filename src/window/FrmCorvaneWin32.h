#pragma once
// The main window on Windows: a native window with the controls of the layout, a view of one run.
// It shows the run state and hands its events (the first show, the button, a close, a person's
// edits) to the run, which owns every rule.
#include <windows.h>

#include <string>

#include "run/CorvaneRun.h"
#include "run/RunView.h"

class TFormCorvane : public RunView {
  public:
    // Builds the window, hidden, over the run state as it stands.
    explicit TFormCorvane(CorvaneRun& run);
    TFormCorvane(const TFormCorvane&) = delete;
    TFormCorvane& operator=(const TFormCorvane&) = delete;

    // The first show, with the show command the program was started with (maximized, say).
    void show();
    // Takes and dispatches messages until the run ends the loop; gives the exit code.
    int runMessageLoop();

    void showState() override;
    void setScreenCursor(ScreenCursor cursor) override;
    bool personPresent() override;
    void showErrorBox(const std::string& title, const std::string& text) override;
    void endMessageLoop(int exitCode) override;

  private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle(UINT message, WPARAM w, LPARAM l);
    void buildLayout();
    void layOut();
    HWND placed(HWND parent, const wchar_t* kind, int id, DWORD style, RECT bounds,
                DWORD extendedStyle = 0);
    HWND editField(HWND parent, Field field, RECT bounds, DWORD style = 0);
    void showCaptions();
    void showLabelamt();
    void addButtonTip();
    void onEdit(int id);
    LRESULT onNotify(const NMHDR& header, LPARAM l);

    CorvaneRun& run_;
    HWND FormCorvane = nullptr;
    HFONT font_ = nullptr;
    HWND Panel5 = nullptr;
    HWND Labelamt = nullptr;
    HWND Memo1 = nullptr;
    HWND lv = nullptr;
    HWND Panel1 = nullptr;
    HWND SpeedButton1 = nullptr;
    HWND edits_[std::size(kFields)] = {};
    ScreenCursor cursor_ = ScreenCursor::Default;
    bool showing_ = false;   // the run's state is being shown: no edit of a person's
    std::wstring cellText_;  // the list cell the list asked for last
};

// Whether a person can answer a box: false where the program runs as a service (session 0) or on
// a window station nobody sees.
bool personAtTheScreen();
// A failure before the run has a window (its own folder cannot be told), shown in the standard
// error box where a person can answer it; standard error has it already.
void showStartFailure(const std::string& title, const std::string& message);
