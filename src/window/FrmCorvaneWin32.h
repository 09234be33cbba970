#pragma once
// The main window on Windows: a native window with the controls of the layout, a view of one run.
// It shows the run state and hands its events (the first show, the button, a close, a person's
// edits) to the run, which owns every rule.
#include <windows.h>

#include <array>
#include <string>

#include "run/CorvaneRun.h"
#include "run/RunView.h"
#include "window/WindowLayout.h"

class TFormCorvane : public ProgramView {
  public:
    // Builds the window, hidden, over the run state as it stands.
    explicit TFormCorvane(CorvaneRun& run);
    TFormCorvane(const TFormCorvane&) = delete;
    TFormCorvane& operator=(const TFormCorvane&) = delete;

    // The window comes with the show command the program was started with (maximized, say).
    void runMessageLoop() override;

    void showState() override;
    void setScreenCursor(ScreenCursor cursor) override;
    bool personPresent() override;
    bool showErrorBox(const std::string& title, const std::string& text) override;
    void endMessageLoop() override;

  private:
    // The window with its controls. Fails with message::cannotCreateWindow (or its class's, or a
    // control's), or message::kNoDisplay where the system refuses it without a reason.
    void createWindow();
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle(UINT message, WPARAM w, LPARAM l);
    void buildLayout();
    HWND create(const layout::Control& control, HWND parent);
    HWND placed(HWND parent, const wchar_t* kind, int id, DWORD style, const layout::Bounds& area,
                DWORD extendedStyle = 0);
    HWND reportList(HWND parent, const layout::Bounds& area);
    static size_t indexOf(const layout::Control& control);
    void layOut();
    void showCaptions();
    void showLabelamt();
    void addButtonTip();
    void onEdit(int id);
    LRESULT onNotify(const NMHDR& header, LPARAM l);

    CorvaneRun& run_;
    HWND FormCorvane = nullptr;
    HFONT font_ = nullptr;
    std::array<HWND, layout::kControlCount> controls_{};  // as the layout lists them
    HWND Labelamt = nullptr;
    HWND lv = nullptr;
    HWND SpeedButton1 = nullptr;
    HWND buttonPanel_ = nullptr;
    std::array<HWND, std::size(kFields)> edits_{};
    ScreenCursor cursor_ = ScreenCursor::Default;
    bool showing_ = false;   // the run's state is being shown: no edit of a person's
    std::wstring cellText_;  // the list cell the list asked for last
};

// Whether a person can answer a box: false where the program runs as a service (session 0) or on
// a window station nobody sees.
bool personAtTheScreen();
