// The slide show in a real window: slide_window on an Xvfb display of the
// test's own, three slides switched by its timer with transitions of the real
// effect library, shot with ImageMagick's import before, in the middle of and
// after each transition.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

namespace {

constexpr int kSlideWidth = 650;
constexpr int kSlideHeight = 300;
// The illustration half of each picture; the texts go on the other half.
constexpr int kPictureWidth = 330;

// An RGB image (a screenshot or a skin picture).
class CImage {
public:
    CImage() = default;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;
    ~CImage()
    {
        if (m_pSurface != nullptr) cairo_surface_destroy(m_pSurface);
    }
    bool Load(const std::string& file)
    {
        m_pSurface = cairo_image_surface_create_from_png(file.c_str());
        return cairo_surface_status(m_pSurface) == CAIRO_STATUS_SUCCESS;
    }
    int Width() const { return cairo_image_surface_get_width(m_pSurface); }
    int Height() const { return cairo_image_surface_get_height(m_pSurface); }
    uint32_t At(int x, int y) const
    {
        const unsigned char* data = cairo_image_surface_get_data(m_pSurface);
        const int stride = cairo_image_surface_get_stride(m_pSurface);
        return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
    }

private:
    cairo_surface_t* m_pSurface = nullptr;
};

int ChannelDistance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d,
                     std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return d;
}

// Share of the pixels of a w x h area (at ax,ay in a and bx,by in b) that
// differ by more than a few levels.
double DifferingShare(const CImage& a, int ax, int ay, const CImage& b, int bx, int by, int w, int h)
{
    long differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            differing += ChannelDistance(a.At(ax + x, ay + y), b.At(bx + x, by + y)) > 24;
    return static_cast<double>(differing) / (static_cast<double>(w) * h);
}

class SlideWindowXvfb : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string xvfb = FindProgram("Xvfb");
        s_import = FindProgram("import");
        if (xvfb.empty() || s_import.empty()) {
            s_skip = "Xvfb and ImageMagick's import are needed";
            return;
        }
        for (int n = 700 + static_cast<int>(::getpid() % 200); n < 1100 && s_pXvfb == nullptr; ++n) {
            const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (PathExists(lock) || PathExists(sock) ||
                ReadFileBytes("/proc/net/unix").find("@" + sock + "\n") != std::string::npos)
                continue;
            auto server = std::make_unique<CChildProcess>();
            if (!server->Start({xvfb, ":" + std::to_string(n), "-screen", "0", "1024x768x24", "-nolisten",
                                "tcp", "-noreset"}))
                continue;
            auto ours = [&] {
                return PathExists(sock) && std::atol(ReadFileBytes(lock).c_str()) == server->Pid();
            };
            WaitUntil([&] { return !server->IsRunning() || ours(); }, 5000, 25);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (server->IsRunning() && ours()) {
                s_pXvfb = server.release();
                s_display = ":" + std::to_string(n);
            }
        }
        if (s_pXvfb == nullptr) s_skip = "no Xvfb display could be started";
    }
    static void TearDownTestSuite()
    {
        if (s_pXvfb != nullptr) {
            s_pXvfb->Signal(SIGTERM);
            s_pXvfb->Wait(5000);
            delete s_pXvfb;
            s_pXvfb = nullptr;
        }
    }
    void SetUp() override
    {
        if (!s_skip.empty()) GTEST_SKIP() << s_skip;
    }

    // Waits for a line of the program's report.
    bool WaitForLine(const std::string& line, int timeoutMs)
    {
        return WaitUntil(
            [&] { return ReadFileBytes(m_dir.File("report.txt")).find(line + "\n") != std::string::npos; },
            timeoutMs, 5);
    }
    bool Shoot(const std::string& name, CImage& image)
    {
        const std::string file = m_dir.File(name + ".png");
        if (CChildProcess::Run({s_import, "-display", s_display, "-window", "root", "PNG24:" + file}, "",
                               20000) != 0)
            return false;
        return image.Load(file);
    }

    CTempDir m_dir;
    static std::string s_skip;
    static std::string s_display;
    static std::string s_import;
    static CChildProcess* s_pXvfb;
};

std::string SlideWindowXvfb::s_skip;
std::string SlideWindowXvfb::s_display;
std::string SlideWindowXvfb::s_import;
CChildProcess* SlideWindowXvfb::s_pXvfb = nullptr;

}  // namespace

TEST_F(SlideWindowXvfb, ThreeSlidesInOrderWithVisibleTransitions)
{
    // Long enough per slide for a steady screenshot after each transition;
    // each transition stops at its middle frame for a while to be shot.
    setenv("DISPLAY", s_display.c_str(), 1);
    setenv("LANG", "en_US.UTF-8", 1);
    CChildProcess program;
    ASSERT_TRUE(program.Start({TARNWICK_TEST_SLIDE_WINDOW, "--period", "3000", "--hold-ms", "900", "--slides",
                               "3", "--x", "100", "--y", "100"},
                              m_dir.File("report.txt")));
    ASSERT_TRUE(WaitForLine("ready x=100 y=100", 20000)) << ReadFileBytes(m_dir.File("report.txt"));

    CImage pictures[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pictures[i].Load(std::string(TARNWICK_TEST_SKIN_DIR) + "Download_Pic" +
                                     std::to_string(i + 1) + ".png"));

    // Before the first slide the area shows the window's dark background.
    auto before = std::make_unique<CImage>();
    ASSERT_TRUE(Shoot("before", *before));
    const int x0 = 100, y0 = 100;
    for (int slide = 1; slide <= 3; ++slide) {
        SCOPED_TRACE("slide " + std::to_string(slide));
        const std::string n = std::to_string(slide);
        ASSERT_TRUE(WaitForLine("hold slide=" + n, 10000)) << ReadFileBytes(m_dir.File("report.txt"));
        CImage mid;
        ASSERT_TRUE(Shoot("mid" + n, mid));
        ASSERT_TRUE(WaitForLine("end slide=" + n, 10000)) << ReadFileBytes(m_dir.File("report.txt"));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        CImage after;
        ASSERT_TRUE(Shoot("after" + n, after));
        // The transition frame is neither the slide before nor the one after.
        EXPECT_GT(DifferingShare(mid, x0, y0, *before, x0, y0, kSlideWidth, kSlideHeight), 0.05);
        EXPECT_GT(DifferingShare(mid, x0, y0, after, x0, y0, kSlideWidth, kSlideHeight), 0.05);
        // The slide shown is this slide's picture (its illustration half),
        // and no other.
        for (int p = 0; p < 3; ++p) {
            const double share =
                DifferingShare(after, x0, y0, pictures[p], 0, 0, kPictureWidth, kSlideHeight);
            if (p == slide - 1)
                EXPECT_LT(share, 0.01) << "picture " << p + 1;
            else
                EXPECT_GT(share, 0.2) << "picture " << p + 1;
        }
        before = std::make_unique<CImage>();
        ASSERT_TRUE(before->Load(m_dir.File("after" + n + ".png")));
    }
    EXPECT_EQ(program.Wait(15000), 0);
    const std::string report = ReadFileBytes(m_dir.File("report.txt"));
    // The slides came in order, each with one transition.
    const size_t b1 = report.find("begin slide=1 "), b2 = report.find("begin slide=2 "),
                 b3 = report.find("begin slide=3 ");
    ASSERT_NE(b1, std::string::npos) << report;
    ASSERT_NE(b2, std::string::npos) << report;
    ASSERT_NE(b3, std::string::npos) << report;
    EXPECT_LT(b1, b2);
    EXPECT_LT(b2, b3);
    EXPECT_NE(report.find("cpu-ms="), std::string::npos) << report;
}
