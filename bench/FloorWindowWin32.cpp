// The floor for a run on Windows, the least work a run does: a bare program that creates the
// window with the same controls (two panels, labels, edit fields, a text area, a five-column
// report list, a button) in the same font and with the same manifest, shows it, loads Winsock and
// makes the same GET on loopback (to the port its one argument names) with the reply read to the
// server's close, and quits at the message loop's first turn.
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstdlib>
#include <string>

namespace {

// The request a run sends for card 9900001 after record 0 with PIN 1234 and no merchant number.
std::string requestTo(const std::string& port) {
    return "GET /crm/addcash.jsp?card_id=9900001&&last_id=0&&pin_code=1234&&mch_no= HTTP/1.1\r\n"
           "Content-Type: text/html\r\nHost: 127.0.0.1:" +
           port +
           "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy "
           "Library)\r\n\r\n";
}

// The GET and its reply, read to the server's close; how many bytes came, or -1.
long get(const char* port) {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
    long received = -1;
    const SOCKET connection = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(std::atoi(port)));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    const std::string request = requestTo(port);
    if (connection != INVALID_SOCKET &&
        ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(connection, request.data(), static_cast<int>(request.size()), 0) ==
            static_cast<int>(request.size())) {
        char chunk[65536];
        received = 0;
        for (int got; (got = ::recv(connection, chunk, sizeof chunk, 0)) > 0;) received += got;
    }
    if (connection != INVALID_SOCKET) ::closesocket(connection);
    ::WSACleanup();
    return received;
}

HFONT font;

HWND child(HWND parent, const wchar_t* kind, DWORD style, int x, int y, int width, int height) {
    const HWND control =
        ::CreateWindowExW(0, kind, L"", WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                          nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return ::DefWindowProcW(window, message, w, l);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"Floor";
    ::RegisterClassExW(&windowClass);
    font = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    const HWND window = ::CreateWindowExW(0, L"Floor", L"Floor", WS_OVERLAPPEDWINDOW, 355, 198, 437,
                                          324, nullptr, nullptr, instance, nullptr);
    const HWND bottom = child(window, L"Floor", 0, 0, 223, 429, 67);
    for (int i = 0; i < 3; ++i) child(bottom, L"STATIC", 0, 16 + 74 * i, 12, 52, 13);
    for (int i = 0; i < 4; ++i)
        child(bottom, L"EDIT", WS_BORDER, 144 + 136 * (i / 2), 8 + 24 * (i % 2), 113, 21);
    child(window, L"EDIT", ES_MULTILINE | ES_READONLY, 0, 144, 429, 79);
    const HWND list = child(window, WC_LISTVIEWW, LVS_REPORT, 0, 41, 429, 103);
    for (int column = 0; column < 5; ++column) {
        LVCOLUMNW caption{};
        caption.mask = LVCF_TEXT | LVCF_WIDTH;
        caption.cx = 80;
        caption.pszText = const_cast<wchar_t*>(L"Column");
        ::SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&caption));
    }
    const HWND top = child(window, L"Floor", 0, 0, 0, 429, 41);
    child(top, L"BUTTON", BS_PUSHBUTTON, 128, 8, 23, 22);
    for (int i = 0; i < 2; ++i) child(top, L"EDIT", WS_BORDER, 168 + 136 * i, 8, 121, 21);
    ::ShowWindow(window, SW_SHOWDEFAULT);
    const long received = get(commandLine);
    ::PostQuitMessage(0);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    return received > 0 ? 0 : 1;
}
