#include "window/FrmCorvaneWin32.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "platform/Platform.h"
#include "platform/WideTextWin32.h"
#include "run/RunEnd.h"

namespace {

// The window's own message: the end the run asked for, taken at the loop's next turn.
constexpr UINT kEndMessage = WM_APP + 1;
constexpr int kFieldIds = 100;  // a field's control id: this plus its place in kFields
constexpr int kButtonId = 200;
constexpr int kListId = 300;
constexpr int kColumns = 5;
constexpr int kColumnWidths[kColumns] = {100, 85, 80, 80, 80};
constexpr int kLeastWidths[kColumns] = {100, 85, 80, 80, 0};
// The captions mean: member code, name, points gathered, points used, points left.
const wchar_t* const kStoredCaptions[kColumns] = {L"會員代號", L"名稱", L"累積點數", L"使用點數",
                                                  L"剩餘點數"};
// The captions mean: top-up bill number, top-up date, main card number, top-up amount, kind.
const wchar_t* const kTopUpCaptions[kColumns] = {L"儲值單號", L"儲值日期", L"主卡號碼", L"儲值金額",
                                                 L"儲值別"};
const wchar_t* const kWindowClass = L"TFormCorvane";
const wchar_t* const kPanelClass = L"TPanel";

std::wstring wide(std::string_view text) {
    return toWide(CP_ACP, text);
}

RECT bounds(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

// A panel passes its controls' notices on to the window and draws a raised edge.
LRESULT CALLBACK panelProcedure(HWND panel, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
            return ::SendMessageW(::GetParent(panel), message, w, l);
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = ::BeginPaint(panel, &paint);
            RECT area;
            ::GetClientRect(panel, &area);
            ::DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
            ::EndPaint(panel, &paint);
            return 0;
        }
        default:
            return ::DefWindowProcW(panel, message, w, l);
    }
}

void registerClasses(HINSTANCE instance) {
    WNDCLASSEXW window{};
    window.cbSize = sizeof window;
    window.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return ::DefWindowProcW(h, m, w, l);
    };
    window.hInstance = instance;
    window.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    window.lpszClassName = kWindowClass;
    ::RegisterClassExW(&window);
    window.lpfnWndProc = panelProcedure;
    window.hIcon = nullptr;
    window.lpszClassName = kPanelClass;
    ::RegisterClassExW(&window);
}

}  // namespace

TFormCorvane::TFormCorvane(CorvaneRun& run) : run_(run) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    registerClasses(instance);
    // "MS Sans Serif", 8 points at 96 pixels per inch.
    font_ = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    FormCorvane =
        ::CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"FormCorvane", WS_OVERLAPPEDWINDOW,
                          355, 198, 437, 324, nullptr, nullptr, instance, nullptr);
    if (FormCorvane == nullptr) {
        // No desktop to be had (a window station without one, an exhausted desktop heap, Wine
        // without a display): the run goes on without a window, as on a machine without a display.
        const DWORD code = ::GetLastError();
        reportOnStandardError(run_.title(),
                              "cannot create the window: " +
                                  (code != 0 ? platform::errorText({static_cast<int>(code)})
                                             : std::string("no desktop to show it")));
        return;
    }
    ::SetWindowLongPtrW(FormCorvane, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(FormCorvane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(windowProcedure));
    buildLayout();
    showState();
}

HWND TFormCorvane::placed(HWND parent, const wchar_t* kind, int id, DWORD style, RECT area,
                          DWORD extendedStyle) {
    const HWND control = ::CreateWindowExW(
        extendedStyle, kind, L"", WS_CHILD | WS_VISIBLE | style, area.left, area.top,
        area.right - area.left, area.bottom - area.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
}

HWND TFormCorvane::editField(HWND parent, Field field, RECT area, DWORD style) {
    const int index = static_cast<int>(field);
    HWND& edit = edits_[index];
    edit = placed(parent, L"EDIT", kFieldIds + index, WS_TABSTOP | ES_AUTOHSCROLL | style, area,
                  WS_EX_CLIENTEDGE);
    // The run's texts can be longer than an edit field takes by default.
    ::SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    return edit;
}

// Controls in the order of their creation, which is also the order of the tab stops.
void TFormCorvane::buildLayout() {
    Panel5 = placed(FormCorvane, kPanelClass, 0, 0, bounds(0, 223, 429, 67), WS_EX_CONTROLPARENT);
    Labelamt = placed(Panel5, L"STATIC", 0, SS_LEFT | SS_NOPREFIX, bounds(16, 12, 43, 13));
    ::SetWindowTextW(placed(Panel5, L"STATIC", 0, SS_LEFT, bounds(90, 12, 52, 13)), L"RPCHOST");
    ::SetWindowTextW(placed(Panel5, L"STATIC", 0, SS_LEFT, bounds(90, 36, 52, 13)), L"RPCPORT");
    editField(Panel5, Field::Edhost, bounds(144, 9, 113, 21));
    editField(Panel5, Field::EdPort, bounds(144, 32, 41, 21));
    editField(Panel5, Field::Ed_pin, bounds(280, 32, 121, 21), ES_PASSWORD);
    editField(Panel5, Field::Ed_Lastid, bounds(280, 8, 121, 21));

    Memo1 = placed(FormCorvane, L"EDIT", 0, ES_MULTILINE | ES_READONLY, bounds(0, 144, 429, 79),
                   WS_EX_CLIENTEDGE);

    lv = placed(FormCorvane, WC_LISTVIEWW, kListId,
                WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS,
                bounds(0, 41, 429, 103), WS_EX_CLIENTEDGE);
    ::SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_FULLROWSELECT | LVS_EX_FLATSB | LVS_EX_ONECLICKACTIVATE |
                       LVS_EX_UNDERLINEHOT | LVS_EX_INFOTIP);
    for (int column = 0; column < kColumns; ++column) {
        LVCOLUMNW caption{};
        caption.mask = LVCF_TEXT | LVCF_WIDTH;
        caption.cx = kColumnWidths[column];
        caption.pszText = const_cast<wchar_t*>(kStoredCaptions[column]);
        ::SendMessageW(lv, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&caption));
    }

    Panel1 = placed(FormCorvane, kPanelClass, 0, 0, bounds(0, 0, 429, 41), WS_EX_CONTROLPARENT);
    // A speed button: no caption, no tab stop.
    SpeedButton1 = placed(Panel1, L"BUTTON", kButtonId, BS_PUSHBUTTON, bounds(128, 8, 23, 22));
    editField(Panel1, Field::Ed_Sum, bounds(304, 8, 121, 21));
    editField(Panel1, Field::ED_CARD, bounds(168, 8, 121, 21));
    layOut();
}

// Panel1 keeps the top, Panel5 the bottom, Memo1 the strip above Panel5; lv fills the rest.
void TFormCorvane::layOut() {
    RECT client;
    ::GetClientRect(FormCorvane, &client);
    const int width = client.right;
    const int height = client.bottom;
    const int listHeight = std::max(0, height - 41 - 79 - 67);
    ::MoveWindow(Panel1, 0, 0, width, 41, TRUE);
    ::MoveWindow(lv, 0, 41, width, listHeight, TRUE);
    ::MoveWindow(Memo1, 0, 41 + listHeight, width, 79, TRUE);
    ::MoveWindow(Panel5, 0, 41 + listHeight + 79, width, 67, TRUE);
}

// The window paints in the message loop, which takes a posted end first: a run that ends at once
// never draws it.
void TFormCorvane::show() {
    if (FormCorvane == nullptr) {
        run_.FormShow();
        return;
    }
    ::ShowWindow(FormCorvane, SW_SHOWDEFAULT);
}

// The button's tip, for a person at a window that stays open.
void TFormCorvane::addButtonTip() {
    const HWND tip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FormCorvane,
                                       nullptr, ::GetModuleHandleW(nullptr), nullptr);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = Panel1;
    tool.uId = reinterpret_cast<UINT_PTR>(SpeedButton1);
    tool.lpszText = const_cast<wchar_t*>(L"Query the membership server again");
    ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

int TFormCorvane::runMessageLoop() {
    // Without a window the run has ended by now: nobody can keep it open.
    if (FormCorvane == nullptr) return run_.exitCode().value_or(1);
    // A run that has ended quits at the loop's first turn; only an open window needs the tip.
    if (!run_.exitCode()) addButtonTip();
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (::IsDialogMessageW(FormCorvane, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

void TFormCorvane::showState() {
    if (FormCorvane == nullptr) return;
    showing_ = true;
    for (const Field field : kFields) {
        ::SetWindowTextA(edits_[static_cast<int>(field)], run_.state()[field].c_str());
    }
    showing_ = false;
    showLabelamt();
    showCaptions();
    ::SendMessageW(lv, LVM_SETITEMCOUNT, run_.reportList().rows.size(), 0);
    ::InvalidateRect(lv, nullptr, TRUE);
}

// The label takes the size of its text, as an autosized label does.
void TFormCorvane::showLabelamt() {
    const std::wstring caption = wide(run_.labelamt());
    ::SetWindowTextW(Labelamt, caption.c_str());
    const HDC dc = ::GetDC(Labelamt);
    const HGDIOBJ previous = ::SelectObject(dc, font_);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    ::SelectObject(dc, previous);
    ::ReleaseDC(Labelamt, dc);
    ::SetWindowPos(Labelamt, nullptr, 0, 0, size.cx, 13, SWP_NOMOVE | SWP_NOZORDER);
}

void TFormCorvane::showCaptions() {
    const auto* captions =
        run_.reportList().captions == ColumnCaptions::TopUp ? kTopUpCaptions : kStoredCaptions;
    for (int column = 0; column < kColumns; ++column) {
        LVCOLUMNW caption{};
        caption.mask = LVCF_TEXT;
        caption.pszText = const_cast<wchar_t*>(captions[column]);
        ::SendMessageW(lv, LVM_SETCOLUMNW, column, reinterpret_cast<LPARAM>(&caption));
    }
}

void TFormCorvane::setScreenCursor(ScreenCursor cursor) {
    cursor_ = cursor;
    const auto* shape = MAKEINTRESOURCEW(cursor == ScreenCursor::HourGlass ? 32514 : 32512);
    ::SetCursor(::LoadCursorW(nullptr, shape));  // IDC_WAIT, IDC_ARROW
}

// Nobody can answer where the program runs as a service: session 0, or a window station
// nobody sees.
bool TFormCorvane::personPresent() {
    if (FormCorvane == nullptr) return false;
    USEROBJECTFLAGS flags{};
    const bool visibleStation = ::GetUserObjectInformationW(::GetProcessWindowStation(), UOI_FLAGS,
                                                            &flags, sizeof flags, nullptr) != 0 &&
                                (flags.dwFlags & WSF_VISIBLE) != 0;
    DWORD session = 0;
    const bool service =
        ::ProcessIdToSessionId(::GetCurrentProcessId(), &session) != 0 && session == 0;
    return visibleStation && !service;
}

void TFormCorvane::showErrorBox(const std::string& title, const std::string& text) {
    ::MessageBoxW(FormCorvane, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONSTOP);
}

void TFormCorvane::endMessageLoop(int exitCode) {
    if (FormCorvane == nullptr) return;  // the loop never starts; the run's exit code stands
    ::PostMessageW(FormCorvane, kEndMessage, static_cast<WPARAM>(exitCode), 0);
}

LRESULT CALLBACK TFormCorvane::windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* form = reinterpret_cast<TFormCorvane*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    return form->handle(message, w, l);
}

LRESULT TFormCorvane::handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_SHOWWINDOW:
            // Before the window is on screen: the run's first show runs the query.
            if (w) run_.FormShow();
            break;
        case WM_CLOSE:
            // The close changes nothing itself: the end the run posts hides the window, and
            // where the run cannot end yet the window stays for another close.
            run_.FormClose();
            return 0;
        case kEndMessage:
            // The loop ends and the process with it, which takes the window away; hiding it first
            // would only wait on the window manager.
            ::PostQuitMessage(static_cast<int>(w));
            return 0;
        case WM_SIZE:
            layOut();
            return 0;
        case WM_SETCURSOR:
            if (cursor_ == ScreenCursor::HourGlass) {
                setScreenCursor(cursor_);
                return TRUE;
            }
            break;
        case WM_COMMAND:
            if (LOWORD(w) == kButtonId && HIWORD(w) == BN_CLICKED) run_.SpeedButton1Click();
            if (HIWORD(w) == EN_CHANGE) onEdit(LOWORD(w));
            return 0;
        case WM_NOTIFY:
            return onNotify(*reinterpret_cast<const NMHDR*>(l), l);
        default:
            break;
    }
    return ::DefWindowProcW(FormCorvane, message, w, l);
}

// Only a person's edit replaces the run's bytes; showing them never does.
void TFormCorvane::onEdit(int id) {
    const int index = id - kFieldIds;
    if (showing_ || index < 0 || index >= static_cast<int>(std::size(kFields))) return;
    const HWND edit = edits_[index];
    std::string text(static_cast<size_t>(::GetWindowTextLengthA(edit)) + 1, '\0');
    text.resize(
        static_cast<size_t>(::GetWindowTextA(edit, text.data(), static_cast<int>(text.size()))));
    run_.edit(kFields[index], std::move(text));
}

LRESULT TFormCorvane::onNotify(const NMHDR& header, LPARAM l) {
    if (header.hwndFrom == lv && header.code == LVN_GETDISPINFOW) {
        auto& item = reinterpret_cast<NMLVDISPINFOW*>(l)->item;
        const auto row = static_cast<size_t>(item.iItem);
        if ((item.mask & LVIF_TEXT) == 0 || row >= run_.reportList().rows.size()) return 0;
        const ListRow& cells = run_.reportList().rows[row];
        const auto column = static_cast<size_t>(item.iSubItem);
        cellText_ = column == 0                       ? wide(cells.caption)
                    : column <= cells.subItems.size() ? wide(cells.subItems[column - 1])
                                                      : std::wstring();
        item.pszText = cellText_.data();
        return 0;
    }
    // A column is never made narrower than its least width.
    if (header.code == HDN_ITEMCHANGINGW && ::GetParent(header.hwndFrom) == lv) {
        const auto& change = *reinterpret_cast<const NMHEADERW*>(l);
        if (change.pitem != nullptr && (change.pitem->mask & HDI_WIDTH) != 0 && change.iItem >= 0 &&
            change.iItem < kColumns && change.pitem->cxy < kLeastWidths[change.iItem]) {
            change.pitem->cxy = kLeastWidths[change.iItem];
        }
    }
    return 0;
}
