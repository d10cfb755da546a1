// Prints "left top width height" (screen pixels) of the visible top-level
// window of the class named on the command line (ASCII), and ends with 0; ends with
// 1 when there is none and with 2 on a bad command line. The installer's
// windows are registered under their role's name ("MainFrame",
// "DownloadFrame", "CWarnDialog", ...), the same in every language.
#include "platform/SystemHeaders.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: window-rect CLASS\n");
        return 2;
    }
    HWND hWnd = nullptr;
    while ((hWnd = FindWindowExA(nullptr, hWnd, argv[1], nullptr)) != nullptr) {
        RECT rc;
        if (!IsWindowVisible(hWnd) || !GetWindowRect(hWnd, &rc)) continue;
        std::printf("%ld %ld %ld %ld\n", rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        return 0;
    }
    return 1;
}
