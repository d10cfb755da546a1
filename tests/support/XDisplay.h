// Real-window tests of separate programs: an Xvfb server on a free display
// number, windows found by their role (Xlib), xdotool and ImageMagick's import
// on that display (geometry, clicks, keys, screenshots), and screenshots read
// with cairo.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CChildProcess;

// One pixel of a screenshot.
struct TRgb {
    int r = 0, g = 0, b = 0;
};

// A PNG screenshot held in memory. Any one thread.
class CScreenShot {
public:
    CScreenShot() = default;
    ~CScreenShot();
    CScreenShot(const CScreenShot&) = delete;
    CScreenShot& operator=(const CScreenShot&) = delete;

    bool Load(const std::string& pngFile);
    int Width() const;
    int Height() const;
    // The pixel at (x, y); black outside the picture.
    TRgb At(int x, int y) const;

private:
    struct _cairo_surface* m_pSurface = nullptr;
};

// Owns the Xvfb server; used by one suite on its test thread.
class CXvfbServer {
public:
    CXvfbServer();
    ~CXvfbServer();
    CXvfbServer(const CXvfbServer&) = delete;
    CXvfbServer& operator=(const CXvfbServer&) = delete;

    // Starts a screen of this size (24-bit, no TCP, no reset when the last
    // client leaves). False with skip set when Xvfb, xdotool or import is
    // missing, or with error set when no display could be started.
    bool Start(int width, int height, std::string& skip, std::string& error);
    void Stop();
    // ":N" once started.
    const std::string& Name() const { return m_strName; }

private:
    std::unique_ptr<CChildProcess> m_pServer;
    std::string m_strName;
};

// xdotool and import on one display; scratch files go to tempDir.
class CXDisplayTools {
public:
    CXDisplayTools(std::string display, std::string tempDir);

    // Runs xdotool with these arguments; its exit status (output to outFile
    // when given).
    int Xdo(const std::vector<std::string>& args, const std::string& outFile = "") const;
    // Id (decimal, as xdotool takes it) of a visible window whose role
    // (WM_WINDOW_ROLE: the installer's window class name, "MainFrame",
    // "CWarnDialog", ...) is exactly role, waiting up to timeoutMs; empty
    // when none appears. Roles stay the same in every language, titles do not.
    std::string WaitWindow(const std::string& role, int timeoutMs = 10000) const;
    // True once no visible window has this role (waits up to timeoutMs).
    bool WaitWindowGone(const std::string& role, int timeoutMs = 10000) const;
    // The title the window shows (_NET_WM_NAME, else WM_NAME) in UTF-8;
    // empty when the window is gone or has none.
    std::string Title(const std::string& id) const;
    bool Geometry(const std::string& id, int& x, int& y, int& w, int& h) const;
    // Waits until the window has kept its place and size for 300 ms.
    bool WaitSettled(const std::string& id, int timeoutMs = 20000) const;
    // Clicks a point given in window coordinates; false when a step fails.
    bool ClickIn(const std::string& id, int cx, int cy) const;
    bool Keys(const std::vector<std::string>& keys) const;
    // Asks the window to close as a window manager does for Alt+F4 or the
    // title bar's close button (WM_DELETE_WINDOW); false when it cannot be sent.
    bool RequestClose(const std::string& id) const;
    bool Type(const std::string& text) const;
    // A screenshot of the root window (also kept as a file when keepAs is given).
    bool Shot(CScreenShot& shot, const std::string& keepAs = "") const;

private:
    std::string m_strDisplay;
    std::string m_strTempDir;
    std::string m_strXdotool;
    std::string m_strImport;
};
