// The real tarnwick executable on an Xvfb display started by the test: the
// main window's size and place, Install Now through the caution dialog with
// the hand-over printed by the report hook, the keyboard, and screenshots
// checked pixel by pixel (texts in place, nothing at the edges, the agreement
// row, no missing-glyph boxes in Japanese).
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"
#include "support/XDisplay.h"
#include "support/XvfbSuite.h"

namespace {

using CShot = CScreenShot;

// Ink of the two text colours on the light body: dark text and link blue.
bool IsDarkInk(TRgb c) { return c.r < 140 && c.g < 140 && c.b < 160 && std::abs(c.b - c.r) < 60; }
bool IsLinkInk(TRgb c) { return c.b > 150 && c.b - c.r > 70 && c.b - c.g > 20; }
bool IsInk(TRgb c) { return c.r + c.g + c.b < 600; }

// True when the mask holds a closed rectangular outline at least minW x minH
// pixels (the box pango draws for a character no font has).
bool HasClosedBox(const std::vector<std::vector<bool>>& ink, int minW, int minH)
{
    const int h = static_cast<int>(ink.size());
    const int w = h > 0 ? static_cast<int>(ink[0].size()) : 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!ink[y][x]) continue;
            int right = x;
            while (right + 1 < w && ink[y][right + 1]) ++right;
            int bottom = y;
            while (bottom + 1 < h && ink[bottom + 1][x]) ++bottom;
            for (int r = x + minW - 1; r <= right; ++r)
                for (int b = y + minH - 1; b <= bottom; ++b) {
                    bool closed = true;
                    for (int yy = y; yy <= b && closed; ++yy) closed = ink[yy][r];
                    for (int xx = x; xx <= r && closed; ++xx) closed = ink[b][xx];
                    if (closed) return true;
                }
        }
    return false;
}

class MainWindowXvfb : public CXvfbSuite {
protected:
    void SetUp() override
    {
        CXvfbSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* sub : {"home", "run", "reg", "tmp"})
            ASSERT_EQ(::mkdir(m_dir.File(sub).c_str(), 0700), 0);
    }

    // Starts the installer in a language and waits for its main window.
    void Start(const char* lang, const char* scale = nullptr)
    {
        std::vector<std::unique_ptr<CScopedEnv>> env;
        auto set = [&env](const char* n, const std::string& v) {
            env.push_back(std::make_unique<CScopedEnv>(n, v.c_str()));
        };
        env.push_back(std::make_unique<CScopedEnv>("GDK_SCALE", scale));
        set("DISPLAY", DisplayName());
        set("HOME", m_dir.File("home"));
        set("XDG_RUNTIME_DIR", m_dir.File("run"));
        set("TARNWICK_REGISTRY_DIR", m_dir.File("reg"));
        set("TMPDIR", m_dir.File("tmp"));
        set("LANG", lang);
        set("TARNWICK_TEST_REPORT", "1");
        // No CDN answers there: the download window, when it opens, soon
        // shows its offline page and may then be closed.
        set("TARNWICK_TEST_CDN_BASE", "https://127.0.0.1:1");
        env.push_back(std::make_unique<CScopedEnv>("LC_ALL", nullptr));
        env.push_back(std::make_unique<CScopedEnv>("LC_MESSAGES", nullptr));
        env.push_back(std::make_unique<CScopedEnv>("TARNWICK_UI_SHELL", nullptr));
        ASSERT_TRUE(m_app.Start({TARNWICK_TEST_EXE}, m_dir.File("out.txt")));
        // A cold start on a busy machine takes a while.
        m_main = WaitWindow("MainFrame", 30000);
        ASSERT_FALSE(m_main.empty()) << ReadFileBytes(m_dir.File("out.txt"));
        // Mapped, centred and painted: the place stays the same for 300 ms.
        ASSERT_TRUE(m_pX->WaitSettled(m_main));
    }

    int Xdo(const std::vector<std::string>& args) { return m_pX->Xdo(args); }
    std::string WaitWindow(const std::string& role, int timeoutMs = 10000)
    {
        return m_pX->WaitWindow(role, timeoutMs);
    }
    bool Geometry(const std::string& id, int& x, int& y, int& w, int& h)
    {
        return m_pX->Geometry(id, x, y, w, h);
    }
    void ClickIn(const std::string& id, int cx, int cy) { ASSERT_TRUE(m_pX->ClickIn(id, cx, cy)); }
    void Keys(const std::vector<std::string>& keys) { ASSERT_TRUE(m_pX->Keys(keys)); }
    bool Shot(CShot& shot) { return m_pX->Shot(shot); }
    // The installer ends with exit code 0; its report line (GTK may warn
    // about the locale before it). After the result 1 the download window
    // opens where the main window was, 650 x 520, and is closed once it
    // shows its offline page.
    std::string Finish()
    {
        const std::string download =
            WaitUntil(
                [this] {
                    return ReadFileBytes(m_dir.File("out.txt")).find("window-result=1") != std::string::npos;
                },
                3000, 50)
                ? WaitWindow("DownloadFrame", 20000)
                : std::string();
        if (!download.empty()) {
            int x = 0, y = 0, w = 0, h = 0;
            EXPECT_TRUE(WaitUntil([&] { return Geometry(download, x, y, w, h) && x > 0; }, 10000, 50));
            const std::string out = ReadFileBytes(m_dir.File("out.txt"));
            const size_t at = out.find("position=");
            EXPECT_NE(at, std::string::npos);
            if (at != std::string::npos) {
                EXPECT_EQ(out.substr(at, out.find('\n', at) - at),
                          "position=" + std::to_string(x) + "," + std::to_string(y));
            }
            EXPECT_EQ(w, 650);
            EXPECT_EQ(h, 520);
            EXPECT_EQ(m_pX->Title(download), "Online Download");
            // The offline page comes about a second after the window.
            EXPECT_TRUE(WaitUntil(
                [&] {
                    // A close that asks first is answered with Quit.
                    const std::string quit = WaitWindow("CQuitDialog", 1);
                    if (!quit.empty()) m_pX->ClickIn(quit, 263, 207);
                    m_pX->RequestClose(download);
                    return !m_app.IsRunning();
                },
                15000, 200));
        }
        EXPECT_EQ(m_app.Wait(15000), 0) << ReadFileBytes(m_dir.File("out.txt"));
        const std::string out = ReadFileBytes(m_dir.File("out.txt"));
        const size_t start = out.find("window-result=");
        if (start == std::string::npos) return out;
        return out.substr(start, out.find('\n', start) + 1 - start);
    }
    // Opens the custom panel and types a folder into the edit box.
    void TypeFolder(const std::string& folder)
    {
        ClickIn(m_main, 100, 488);       // Custom Installation
        ClickIn(m_main, 200, 520 + 48);  // the edit box
        Keys({"ctrl+a"});
        ASSERT_EQ(Xdo({"type", "--delay", "20", folder}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    CChildProcess m_app;
    std::string m_main;
};

TEST_F(MainWindowXvfb, AppearsCentredAt650x520)
{
    Start("en_US.UTF-8");
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(Geometry(m_main, x, y, w, h));
    EXPECT_EQ(w, 650);
    EXPECT_EQ(h, 520);
    EXPECT_NEAR(x, (1600 - 650) / 2, 2);
    EXPECT_NEAR(y, (1300 - 520) / 2, 40);
}

TEST_F(MainWindowXvfb, InstallNowThroughTheCautionEndsWithResultOne)
{
    Start("en_US.UTF-8");
    const std::string folder = m_dir.File("apps");
    TypeFolder(folder);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(Geometry(m_main, x, y, w, h));
    EXPECT_EQ(h, 600);
    ClickIn(m_main, 325, 263);  // Install Now
    const std::string warn = WaitWindow("CWarnDialog");
    ASSERT_FALSE(warn.empty());
    // Shown by its caption, not by its class name.
    EXPECT_EQ(m_pX->Title(warn), "Warning");
    int dx = 0, dy = 0, dw = 0, dh = 0;
    ASSERT_TRUE(Geometry(warn, dx, dy, dw, dh));
    EXPECT_EQ(dw, 454);
    EXPECT_EQ(dh, 242);
    ClickIn(warn, 263, 207);  // Yes
    const std::string out = Finish();
    EXPECT_EQ(out, "window-result=1 position=" + std::to_string(x) + "," + std::to_string(y) + "\n");
    EXPECT_TRUE(PathExists(folder + "/Vantrel Reclaimix"));
}

TEST_F(MainWindowXvfb, CloseButtonAsksAndQuitEndsWithResultZero)
{
    Start("en_US.UTF-8");
    ClickIn(m_main, 623, 23);
    std::string quit = WaitWindow("CQuitDialog");
    ASSERT_FALSE(quit.empty());
    Keys({"Escape"});  // nothing
    quit = WaitWindow("CQuitDialog");
    ASSERT_FALSE(quit.empty());
    ClickIn(quit, 263, 207);  // Quit
    EXPECT_EQ(Finish(), "window-result=0 position=0,0\n");
}

TEST_F(MainWindowXvfb, TabReachesEveryControlAndSpaceAndEnterWorkThem)
{
    Start("en_US.UTF-8");
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(Geometry(m_main, x, y, w, h));
    // The window opens with the focus on Install Now. From there, back to
    // the window's buttons and forward over every tab stop in layout order,
    // with the area their focus mark shows in.
    struct TStop {
        const char* key;
        const char* name;
        int l, t, r, b;
    };
    const TStop stops[] = {
        {"shift+Tab", "closebtn", 608, 8, 638, 38},  {"shift+Tab", "minbtn", 572, 8, 602, 38},
        {"Tab", "closebtn", 608, 8, 638, 38},        {"Tab", "InstallNow", 225, 240, 425, 286},
        {"Tab", "chkOption", 38, 322, 58, 342},      {"Tab", "LicenseClick", 64, 318, 640, 346},
        {"Tab", "PrivacyClick", 64, 318, 640, 346},  {"Tab", "chkExperience", 38, 354, 58, 374},
        {"Tab", "CustomInstall", 38, 470, 420, 506},
    };
    auto before = std::make_unique<CShot>();
    ASSERT_TRUE(Shot(*before));
    for (const TStop& s : stops) {
        Keys({s.key});
        auto after = std::make_unique<CShot>();
        ASSERT_TRUE(Shot(*after));
        int changed = 0;
        for (int yy = s.t - 3; yy < s.b + 3; ++yy)
            for (int xx = s.l - 3; xx < s.r + 3; ++xx) {
                const TRgb a = before->At(x + xx, y + yy), b = after->At(x + xx, y + yy);
                changed += a.r != b.r || a.g != b.g || a.b != b.b;
            }
        EXPECT_GT(changed, 10) << "no focus mark appeared on " << s.name;
        std::swap(before, after);
    }
    // Space on the focused "Custom Installation" opens the panel.
    Keys({"space"});
    ASSERT_TRUE(Geometry(m_main, x, y, w, h));
    EXPECT_EQ(h, 600);
    // The panel's three controls are reached next: edit, Browse, language.
    Keys({"Tab", "ctrl+a"});
    ASSERT_EQ(Xdo({"type", "--delay", "20", m_dir.File("bykeys")}), 0);
    // Back to the agreement box: Space clears it, Install Now is disabled,
    // Enter does nothing; Space again and Enter goes on.
    Keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab"});  // Browse, combo, min, close, Install Now, chkOption
    Keys({"space"});
    Keys({"Return"});
    EXPECT_TRUE(WaitWindow("CWarnDialog", 1500).empty()) << "Enter worked a disabled Install Now";
    CShot disabled;
    ASSERT_TRUE(Shot(disabled));
    const TRgb off = disabled.At(x + 240, y + 250);
    EXPECT_GT(off.r, 150) << "Install Now is drawn disabled after Space on the agreement box";
    Keys({"space"});
    Keys({"Return"});
    std::string warn = WaitWindow("CWarnDialog");
    ASSERT_FALSE(warn.empty());
    Keys({"Return"});  // the caution's default answer: No, the window stays
    ASSERT_TRUE(m_pX->WaitWindowGone("CWarnDialog"));
    EXPECT_FALSE(PathExists(m_dir.File("bykeys") + "/Vantrel Reclaimix"));
    Keys({"Return"});  // Install Now keeps the focus
    warn = WaitWindow("CWarnDialog");
    ASSERT_FALSE(warn.empty());
    ClickIn(warn, 263, 207);  // Yes
    EXPECT_EQ(Finish().substr(0, 16), "window-result=1 ");
    EXPECT_TRUE(PathExists(m_dir.File("bykeys") + "/Vantrel Reclaimix"));
}

// The language list from the real keyboard: Alt+Down and F4 open it (the
// list drops over the window above the box), Escape closes it, and Down with
// Enter chooses the next language.
TEST_F(MainWindowXvfb, LanguageListOpensWithAltDownAndF4)
{
    Start("en_US.UTF-8");
    int x = 0, y = 0, w = 0, h = 0;
    ClickIn(m_main, 100, 488);  // Custom Installation
    ASSERT_TRUE(Geometry(m_main, x, y, w, h));
    ASSERT_EQ(h, 600);
    // The click left no control focused: Shift+Tab reaches the last stop,
    // the list box.
    Keys({"shift+Tab"});
    // Pixels changed between two shots in the strip above the box, where the
    // list opens (the box sits at 470..610 x 553..583 of the grown window),
    // below the body's texts and above the panel's "Language" heading.
    auto changedAbove = [&](const CShot& a, const CShot& b) {
        int n = 0;
        for (int yy = 420; yy < 520; ++yy)
            for (int xx = 470; xx < 610; ++xx) {
                const TRgb p = a.At(x + xx, y + yy), q = b.At(x + xx, y + yy);
                n += p.r != q.r || p.g != q.g || p.b != q.b;
            }
        return n;
    };
    CShot closed;
    ASSERT_TRUE(Shot(closed));
    for (const char* open : {"alt+Down", "F4"}) {
        SCOPED_TRACE(open);
        Keys({open});
        CShot shown;
        ASSERT_TRUE(Shot(shown));
        EXPECT_GT(changedAbove(closed, shown), 500) << "the list did not open";
        Keys({"Escape"});
        CShot again;
        ASSERT_TRUE(Shot(again));
        EXPECT_EQ(changedAbove(closed, again), 0) << "the list did not close";
    }
    // The second language (German) through the list: Install Now shows
    // another text.
    Keys({"F4", "Down", "Return"});
    CShot german;
    ASSERT_TRUE(Shot(german));
    int changedRow = 0;
    for (int yy = 240; yy < 290; ++yy)
        for (int xx = 225; xx < 425; ++xx) {
            const TRgb p = closed.At(x + xx, y + yy), q = german.At(x + xx, y + yy);
            changedRow += p.r != q.r || p.g != q.g || p.b != q.b;
        }
    EXPECT_GT(changedRow, 50) << "Install Now kept its English text";
    EXPECT_EQ(changedAbove(closed, german), 0) << "the list stayed open";
}

TEST_F(MainWindowXvfb, TextsInPlaceNothingAtTheEdgesAgreementInOneRow)
{
    // The language, and the window's title as the window system shows it
    // (found by its role, which stays the same).
    const std::pair<const char*, const char*> languages[] = {{"en_US.UTF-8", "Online installation"},
                                                             {"de_DE.UTF-8", "Online-Installation"},
                                                             {"fr_FR.UTF-8", "Installation en ligne"},
                                                             {"ja_JP.UTF-8", "オンラインインストール"}};
    for (const auto& [lang, title] : languages) {
        SCOPED_TRACE(lang);
        Start(lang);
        EXPECT_EQ(m_pX->Title(m_main), title);
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(Geometry(m_main, x, y, w, h));
        CShot shot;
        ASSERT_TRUE(Shot(shot));
        auto count = [&](int l, int t, int r, int b, bool (*pred)(TRgb)) {
            int n = 0;
            for (int yy = t; yy < b; ++yy)
                for (int xx = l; xx < r; ++xx) n += pred(shot.At(x + xx, y + yy));
            return n;
        };
        // White text on the Install Now button.
        EXPECT_GT(count(235, 250, 415, 276, [](TRgb c) { return c.r > 230 && c.g > 230 && c.b > 230; }), 40);
        // Dark text and links in the agreement row, muted text in the next row.
        EXPECT_GT(count(64, 322, 640, 342, IsDarkInk), 30);
        EXPECT_GT(count(64, 322, 640, 342, IsLinkInk), 30);
        EXPECT_GT(count(64, 354, 640, 374, IsInk), 30);
        EXPECT_GT(count(56, 476, 420, 500, IsLinkInk), 30);
        // Nothing drawn in the margins of the body: right, left and bottom edges.
        EXPECT_EQ(count(630, 175, 650, 515, IsInk), 0);
        EXPECT_EQ(count(0, 175, 36, 515, IsInk), 0);
        EXPECT_EQ(count(12, 505, 638, 520, IsInk), 0);  // inside the round corners
        // The agreement row: text, link, text, link from left to right, each
        // ink column of one kind only (no overlap), nothing above or below.
        std::string runs;
        for (int xx = 60; xx < 640; ++xx) {
            bool dark = false, link = false;
            for (int yy = 318; yy < 346; ++yy) {
                dark = dark || IsDarkInk(shot.At(x + xx, y + yy));
                link = link || IsLinkInk(shot.At(x + xx, y + yy));
            }
            EXPECT_FALSE(dark && link) << "column " << xx << " holds text and link ink";
            const char kind = link ? 'L' : (dark ? 'T' : 0);
            if (kind != 0 && (runs.empty() || runs.back() != kind)) runs += kind;
        }
        EXPECT_EQ(runs, "TLTL");
        EXPECT_EQ(count(60, 306, 640, 318, IsInk), 0);
        EXPECT_EQ(count(60, 346, 640, 352, IsDarkInk), 0);
        // The next language needs the single-instance lock and a fresh window.
        m_app.Signal(SIGKILL);
        ASSERT_EQ(m_app.Wait(10000), 128 + SIGKILL);
        ASSERT_TRUE(WaitUntil([this] { return WaitWindow("MainFrame", 1).empty(); }, 10000, 50));
        ::unlink(m_dir.File("out.txt").c_str());
    }
}

// Horizontal neighbours in the "Install Now" button whose brightness differs
// by more than 100: the hard edges of its white text on the blue button.
int HardTextEdges(const CShot& shot, int left, int top, int right, int bottom)
{
    auto lum = [](TRgb c) { return (c.r * 30 + c.g * 59 + c.b * 11) / 100; };
    int edges = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x + 1 < right; ++x)
            if (std::abs(lum(shot.At(x, y)) - lum(shot.At(x + 1, y))) > 100) ++edges;
    return edges;
}

// At a window scale of 2 the window keeps its layout (650 x 520 units) on
// 1300 x 1040 device pixels, and its text is drawn at device resolution, with
// more hard edges than the 1x text doubled would have.
TEST_F(MainWindowXvfb, ScaleTwoIsTwiceTheSizeWithSharpText)
{
    int sharpAtOne = 0;
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(scale);
        const int k = scale[0] - '0';
        Start("en_US.UTF-8", scale);
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(Geometry(m_main, x, y, w, h));
        EXPECT_EQ(w, 650 * k);
        EXPECT_EQ(h, 520 * k);
        CShot shot;
        ASSERT_TRUE(Shot(shot));
        // The button's text sits within (240, 248)-(410, 278) layout units.
        const int edges = HardTextEdges(shot, x + 240 * k, y + 248 * k, x + 410 * k, y + 278 * k);
        if (k == 1) {
            sharpAtOne = edges;
            EXPECT_GT(edges, 20);
        } else {
            // A 1x drawing doubled pixel for pixel has exactly twice the
            // edges (each row twice), an enlarged one fewer: more is text
            // drawn at device resolution (about 2.4 times here).
            EXPECT_GT(edges, sharpAtOne * 2) << "1x: " << sharpAtOne;
        }
        m_app.Signal(SIGKILL);
        ASSERT_EQ(m_app.Wait(10000), 128 + SIGKILL);
        ASSERT_TRUE(WaitUntil([this] { return WaitWindow("MainFrame", 1).empty(); }, 10000, 50));
        ::unlink(m_dir.File("out.txt").c_str());
    }
}

TEST_F(MainWindowXvfb, JapaneseShowsNoMissingGlyphBoxes)
{
    // The detector itself finds a drawn box.
    std::vector<std::vector<bool>> box(20, std::vector<bool>(20, false));
    for (int i = 3; i <= 14; ++i) box[3][i] = box[16][i] = true;
    for (int i = 3; i <= 16; ++i) box[i][3] = box[i][14] = true;
    ASSERT_TRUE(HasClosedBox(box, 6, 10));

    Start("ja_JP.UTF-8");
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(Geometry(m_main, x, y, w, h));
    ClickIn(m_main, 100, 488);  // the panel with its labels
    CShot shot;
    ASSERT_TRUE(Shot(shot));
    struct {
        int l, t, r, b;
        bool (*ink)(TRgb);
    } areas[] = {
        {235, 250, 415, 276, [](TRgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }},  // Install Now
        {64, 322, 640, 342, IsInk},                                                        // agreement
        {64, 354, 640, 374, IsInk},                                                        // experience
        {56, 476, 420, 500, IsInk},                                                        // custom
        {40, 526, 440, 548, IsInk},   // installation path
        {470, 526, 610, 548, IsInk},  // language
    };
    for (const auto& a : areas) {
        std::vector<std::vector<bool>> ink(a.b - a.t, std::vector<bool>(a.r - a.l, false));
        int n = 0;
        for (int yy = a.t; yy < a.b; ++yy)
            for (int xx = a.l; xx < a.r; ++xx) n += ink[yy - a.t][xx - a.l] = a.ink(shot.At(x + xx, y + yy));
        EXPECT_GT(n, 20) << "no text at " << a.l << "," << a.t;
        EXPECT_FALSE(HasClosedBox(ink, 6, 11)) << "a missing-glyph box at " << a.l << "," << a.t;
    }
}

}  // namespace
