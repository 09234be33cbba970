#include "window/FrmCorvaneWin32.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "platform/SystemError.h"
#include "platform/WideTextWin32.h"
#include "run/Report.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace {

// The window's own message: the end the run asked for, taken at the loop's next turn.
constexpr UINT kEndMessage = WM_APP + 1;
constexpr int kFieldIds = 100;  // a field's control id: this plus its place in kFields
constexpr int kButtonId = 200;
constexpr int kListId = 300;
const wchar_t* const kWindowClass = L"TFormCorvane";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;
const wchar_t* const kPanelClass = L"TPanel";

std::wstring wide(std::string_view text) {
    return toWide(CP_ACP, text);
}

// The layout's texts are UTF-8.
std::wstring wideFromLayout(std::string_view text) {
    return toWide(CP_UTF8, text);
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

// The failure of a window call just made, for the report: what failed (its message, given the
// system's reason). A call refused without an error of its own (Wine without a display) leaves
// the last error as an earlier call set it: cleared before each call, it tells that case from a
// real failure.
Failure windowFailure(std::string (*failed)(const std::string& why)) {
    const DWORD code = ::GetLastError();
    if (code == 0) return Failure(message::kNoDisplay);
    return Failure(failed(platform::errorText({static_cast<int>(code)})));
}

void registerClass(const WNDCLASSEXW& windowClass) {
    ::SetLastError(0);
    if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw windowFailure(message::cannotRegisterWindowClass);
}

void registerClasses(HINSTANCE instance) {
    WNDCLASSEXW window{};
    window.cbSize = sizeof window;
    window.lpfnWndProc = ::DefWindowProcW;
    window.hInstance = instance;
    window.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    window.lpszClassName = kWindowClass;
    registerClass(window);
    window.lpfnWndProc = panelProcedure;
    window.hIcon = nullptr;
    window.lpszClassName = kPanelClass;
    registerClass(window);
}

}  // namespace

TFormCorvane::TFormCorvane(CorvaneRun& run) : run_(run) {
    try {
        createWindow();
    } catch (const Failure& failure) {
        // No desktop to be had (a window station without one, an exhausted desktop heap, Wine
        // without a display), or a part of the window refused: the run goes on without a window,
        // as on a machine without a display.
        if (FormCorvane != nullptr) ::DestroyWindow(FormCorvane);
        FormCorvane = nullptr;
        reportOnStandardError(run_.title(), message::goesOnWithoutWindow(failure.what()));
        return;
    }
    showState();
}

void TFormCorvane::createWindow() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    registerClasses(instance);
    font_ = ::CreateFontW(-layout::kFontPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, wideFromLayout(layout::kFontName).c_str());
    // The layout gives the client area; the frame around it is the system's.
    const layout::Bounds& window = layout::kWindow;
    RECT outer{window.left, window.top, window.left + layout::kClientWidth,
               window.top + layout::kClientHeight};
    ::AdjustWindowRectEx(&outer, kWindowStyle, FALSE, kWindowExStyle);
    ::SetLastError(0);
    FormCorvane =
        ::CreateWindowExW(kWindowExStyle, kWindowClass, wideFromLayout(layout::kTitle).c_str(),
                          kWindowStyle, window.left, window.top, outer.right - outer.left,
                          outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    if (FormCorvane == nullptr) throw windowFailure(message::cannotCreateWindow);
    ::SetWindowLongPtrW(FormCorvane, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(FormCorvane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(windowProcedure));
    buildLayout();
}

HWND TFormCorvane::placed(HWND parent, const wchar_t* kind, int id, DWORD style,
                          const layout::Bounds& area, DWORD extendedStyle) {
    ::SetLastError(0);
    const HWND control = ::CreateWindowExW(extendedStyle, kind, L"", WS_CHILD | WS_VISIBLE | style,
                                           area.left, area.top, area.width, area.height, parent,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                           ::GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) throw windowFailure(message::cannotCreateControl);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
}

HWND TFormCorvane::create(const layout::Control& control, HWND parent) {
    switch (control.kind) {
        case layout::Kind::Panel:
            return placed(parent, kPanelClass, 0, 0, control.bounds, WS_EX_CONTROLPARENT);
        case layout::Kind::Total:
            Labelamt = placed(parent, L"STATIC", 0, SS_LEFT | SS_NOPREFIX, control.bounds);
            return Labelamt;
        case layout::Kind::Label: {
            const HWND label = placed(parent, L"STATIC", 0, SS_LEFT, control.bounds);
            ::SetWindowTextW(label, wideFromLayout(control.text).c_str());
            return label;
        }
        case layout::Kind::Edit: {
            const auto index = static_cast<size_t>(*control.field);
            const HWND edit =
                placed(parent, L"EDIT", kFieldIds + static_cast<int>(index),
                       WS_TABSTOP | ES_AUTOHSCROLL | (control.password ? ES_PASSWORD : 0),
                       control.bounds, WS_EX_CLIENTEDGE);
            // The run's texts can be longer than an edit field takes by default.
            ::SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
            edits_[index] = edit;
            return edit;
        }
        case layout::Kind::Memo:
            return placed(parent, L"EDIT", 0, ES_MULTILINE | ES_READONLY, control.bounds,
                          WS_EX_CLIENTEDGE);
        case layout::Kind::List:
            return reportList(parent, control.bounds);
        case layout::Kind::Button:
            SpeedButton1 = placed(parent, L"BUTTON", kButtonId, BS_PUSHBUTTON, control.bounds);
            buttonPanel_ = parent;
            return SpeedButton1;
    }
    return nullptr;
}

HWND TFormCorvane::reportList(HWND parent, const layout::Bounds& area) {
    lv = placed(parent, WC_LISTVIEWW, kListId,
                WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS,
                area, WS_EX_CLIENTEDGE);
    ::SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_FULLROWSELECT | LVS_EX_FLATSB | LVS_EX_ONECLICKACTIVATE |
                       LVS_EX_UNDERLINEHOT | LVS_EX_INFOTIP);
    for (size_t column = 0; column < layout::kColumnCount; ++column) {
        LVCOLUMNW caption{};
        caption.mask = LVCF_WIDTH;
        caption.cx = layout::kColumns[column].width;
        ::SendMessageW(lv, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&caption));
    }
    return lv;
}

// Controls in the order of their creation, which is also the order of the tab stops.
void TFormCorvane::buildLayout() {
    for (size_t at = 0; at < layout::kControls.size(); ++at) {
        const layout::Control& control = layout::kControls[at];
        HWND parent = FormCorvane;
        if (control.parent != nullptr) parent = controls_[indexOf(layout::control(control.parent))];
        controls_[at] = create(control, parent);
    }
    layOut();
}

size_t TFormCorvane::indexOf(const layout::Control& control) {
    return static_cast<size_t>(&control - layout::kControls.data());
}

void TFormCorvane::layOut() {
    RECT client;
    ::GetClientRect(FormCorvane, &client);
    for (size_t at = 0; at < layout::kControls.size(); ++at) {
        const layout::Control& control = layout::kControls[at];
        if (control.dock == layout::Dock::None) continue;
        const layout::Bounds area = layout::docked(control, client.right, client.bottom);
        ::MoveWindow(controls_[at], area.left, area.top, area.width, area.height, TRUE);
    }
}

// The button's tip, for a person at a window that stays open.
void TFormCorvane::addButtonTip() {
    const HWND tip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FormCorvane,
                                       nullptr, ::GetModuleHandleW(nullptr), nullptr);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = buttonPanel_;
    tool.uId = reinterpret_cast<UINT_PTR>(SpeedButton1);
    std::wstring text = wideFromLayout(layout::kButtonTip);
    tool.lpszText = text.data();
    ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TFormCorvane::runMessageLoop() {
    // A run that has ended, as every run without a window or where nobody will look ends by now,
    // never comes on screen; only an open window needs the tip.
    if (FormCorvane == nullptr || run_.exitCode()) return;
    ::ShowWindow(FormCorvane, SW_SHOWDEFAULT);
    addButtonTip();
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (::IsDialogMessageW(FormCorvane, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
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
    const auto& captions = layout::columnCaptions(run_.reportList().captions);
    for (size_t column = 0; column < layout::kColumnCount; ++column) {
        std::wstring text = wideFromLayout(captions[column]);
        LVCOLUMNW caption{};
        caption.mask = LVCF_TEXT;
        caption.pszText = text.data();
        ::SendMessageW(lv, LVM_SETCOLUMNW, column, reinterpret_cast<LPARAM>(&caption));
    }
}

void TFormCorvane::setScreenCursor(ScreenCursor cursor) {
    cursor_ = cursor;
    const auto* shape = MAKEINTRESOURCEW(cursor == ScreenCursor::HourGlass ? 32514 : 32512);
    ::SetCursor(::LoadCursorW(nullptr, shape));  // IDC_WAIT, IDC_ARROW
}

// Without a window nobody can use one.
bool TFormCorvane::personPresent() {
    return FormCorvane != nullptr && personAtTheScreen();
}

// Nobody can answer where the program runs as a service: session 0, or a window station
// nobody sees.
bool personAtTheScreen() {
    USEROBJECTFLAGS flags{};
    const bool visibleStation = ::GetUserObjectInformationW(::GetProcessWindowStation(), UOI_FLAGS,
                                                            &flags, sizeof flags, nullptr) != 0 &&
                                (flags.dwFlags & WSF_VISIBLE) != 0;
    DWORD session = 0;
    const bool service =
        ::ProcessIdToSessionId(::GetCurrentProcessId(), &session) != 0 && session == 0;
    return visibleStation && !service;
}

bool TFormCorvane::showErrorBox(const std::string& title, const std::string& text) {
    if (!personPresent()) return false;
    ::MessageBoxW(FormCorvane, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONSTOP);
    return true;
}

void TFormCorvane::endMessageLoop() {
    if (FormCorvane == nullptr) return;  // the loop never starts
    ::PostMessageW(FormCorvane, kEndMessage, 0, 0);
}

LRESULT CALLBACK TFormCorvane::windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* form = reinterpret_cast<TFormCorvane*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    return form->handle(message, w, l);
}

LRESULT TFormCorvane::handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_CLOSE:
            // The close changes nothing itself: the end the run posts hides the window, and
            // where the run cannot end yet the window stays for another close.
            run_.FormClose();
            return 0;
        case kEndMessage:
            // The loop ends and the process with it, which takes the window away; hiding it first
            // would only wait on the window manager.
            ::PostQuitMessage(0);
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
        cellText_ = wide(run_.reportList().rows[row].cell(static_cast<size_t>(item.iSubItem)));
        item.pszText = cellText_.data();
        return 0;
    }
    // A column is never made narrower than its least width, also by dragging its header: a
    // narrower width is refused where the header asks first, or at the drag's end (Wine's list
    // asks only then), and the column takes its least width.
    const bool asked = header.code == HDN_ITEMCHANGINGW || header.code == HDN_ENDTRACKW;
    if (asked && ::GetParent(header.hwndFrom) == lv) {
        const auto& change = *reinterpret_cast<const NMHEADERW*>(l);
        const auto column = static_cast<size_t>(change.iItem);
        if (change.pitem != nullptr && (change.pitem->mask & HDI_WIDTH) != 0 &&
            column < layout::kColumnCount &&
            change.pitem->cxy < layout::kColumns[column].leastWidth) {
            // After the header has done with the change: a drag's end sets its own width last.
            ::PostMessageW(lv, LVM_SETCOLUMNWIDTH, column, layout::kColumns[column].leastWidth);
            return TRUE;
        }
    }
    return 0;
}
