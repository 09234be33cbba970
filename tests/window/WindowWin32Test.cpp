// The native window's layout and its list's header, under Wine on a display: the client area is
// the layout's whatever the frame, and a column's least width holds while its header is dragged.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string_view>

#include "ScriptedServer.h"
#include "TempFolder.h"
#include "run/CorvaneRun.h"
#include "window/FrmCorvaneWin32.h"

namespace {

class WindowWin32 : public testing::Test {
  protected:
    void SetUp() override {
        const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
        ::InitCommonControlsEx(&controls);
        window_ = ownWindow();
        ASSERT_NE(window_, nullptr) << "no window: is there a display?";
        list_ = ::FindWindowExW(window_, nullptr, WC_LISTVIEWW, nullptr);
        ASSERT_NE(list_, nullptr);
        header_ = reinterpret_cast<HWND>(::SendMessageW(list_, LVM_GETHEADER, 0, 0));
    }

    void TearDown() override {
        if (window_ != nullptr) ::DestroyWindow(window_);
    }

    // This test's own window: tests run side by side on one display, and a search by class name
    // can find another test's window, even one being destroyed.
    static HWND ownWindow() {
        HWND found = nullptr;
        ::EnumThreadWindows(::GetCurrentThreadId(), keepMainWindow,
                            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    // A callback of the system's calling convention (on 32-bit Windows not the C++ one).
    static BOOL CALLBACK keepMainWindow(HWND window, LPARAM result) {
        wchar_t name[32]{};
        ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
        if (std::wstring_view(name) != L"TFormCorvane") return TRUE;
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
    }

    // Drags the header's divider at `from` to `to`, as a person's mouse does.
    void drag(int from, int to) {
        ::SendMessageW(header_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from, 5));
        ::SendMessageW(header_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from + to) / 2, 5));
        ::SendMessageW(header_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to, 5));
        ::SendMessageW(header_, WM_LBUTTONUP, 0, MAKELPARAM(to, 5));
        // What the window posted for itself meanwhile, as its message loop would take it.
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }

    int columnWidth(int column) {
        return static_cast<int>(::SendMessageW(list_, LVM_GETCOLUMNWIDTH, column, 0));
    }

    TempFolder folder_;
    // Nothing here queries: a server that would answer nothing.
    ScriptedServer server_;
    std::optional<TFormCorvane> form_;
    CorvaneRun run_{folder_.path(),
                    "Corvane",
                    [this](CorvaneRun& run) -> RunView& { return form_.emplace(run); },
                    {server_.connector(), kReadingTimeLimit}};
    HWND window_ = nullptr;
    HWND list_ = nullptr;
    HWND header_ = nullptr;
};

TEST_F(WindowWin32, ClientAreaAsTheLayoutGivesIt) {
    RECT client{};
    ::GetClientRect(window_, &client);
    EXPECT_EQ(client.right, 429);
    EXPECT_EQ(client.bottom, 290);
    RECT list{};
    ::GetWindowRect(list_, &list);
    EXPECT_EQ(list.bottom - list.top, 103);
}

TEST_F(WindowWin32, LeastColumnWidthsHoldWhileAHeaderIsDragged) {
    // Column 0 ends at 100, column 1 at 185: both may grow; neither goes below its least width.
    drag(185, 260);
    EXPECT_EQ(columnWidth(1), 160);
    drag(260, 120);
    EXPECT_EQ(columnWidth(1), 85);
    drag(100, 39);
    EXPECT_EQ(columnWidth(0), 100);
    drag(100, 130);
    EXPECT_EQ(columnWidth(0), 130);
}

}  // namespace
