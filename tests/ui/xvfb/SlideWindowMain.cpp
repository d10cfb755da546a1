// slide_window: the download window's layout, its slide area and progress
// panel, in a real GTK window, switching slides on a timer, for the real-window slide test and
// the slide benchmark. Reports on stdout, one line per event:
//   ready x=<left> y=<top>           window shown and painted
//   begin slide=<n> effect=<e> frames=<f>
//   frame slide=<n> us=<microseconds since start>      (with --frame-times)
//   hold slide=<n>                   (with --hold-ms: mid-transition, window frozen)
//   end slide=<n>
//   cpu-ms=<user+system CPU time of the process>       at exit
// Options: --period MS (slide period, default 8000), --slides N (quit once the
// N-th transition ended and one more period passed; 0: no limit),
// --run-seconds S (quit after S seconds), --no-slides (slide 1 shown without
// timer or transitions), --hold-ms MS (stop the window thread that long at the
// middle frame of each transition), --frame-times, --x X --y Y, --lang CODE
// (texts in that language), --progress N (the row at N %), --install-status
// TEXT (the row in the installing phase: the time control widened by 100 with
// TEXT, the speed hidden).
#include <gdk/gdk.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/LanguageText.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "platform/Folders.h"
#include "ui/AnimLayout.h"
#include "ui/Download.h"
#include "ui/DownloadUI.h"
#include "ui/SlideShow.h"
#include "ui/toolkit/UIlib.h"
#include "ui/toolkit/gtk/GtkBackend.h"

namespace {

struct TOptions {
    int periodMs = 8000;
    int slides = 0;
    int runSeconds = 0;
    bool noSlides = false;
    int holdMs = 0;
    bool frameTimes = false;
    int x = 100;
    int y = 100;
    std::string lang;
    int progress = -1;
    std::string installStatus;
};

TOptions g_options;
const auto g_start = std::chrono::steady_clock::now();

long long MicrosSinceStart()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_start)
        .count();
}

void Report(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The slide area reporting its transitions.
class CReportingSlides : public AnimLayout {
public:
    void OnEffectBegin(uint32_t effect, uint32_t frames) override
    {
        m_nFrames = frames;
        m_nFrame = 0;
        Report("begin slide=" + std::to_string(GetSlideCounter()) + " effect=" + std::to_string(effect) +
               " frames=" + std::to_string(frames));
        AnimLayout::OnEffectBegin(effect, frames);
    }
    void OnEffectDraw() override
    {
        AnimLayout::OnEffectDraw();
        ++m_nFrame;
        if (g_options.frameTimes)
            Report("frame slide=" + std::to_string(GetSlideCounter()) +
                   " us=" + std::to_string(MicrosSinceStart()));
        if (g_options.holdMs > 0 && m_nFrame == m_nFrames / 2) {
            // The frame is on the screen before the window thread stops.
            gdk_display_flush(gdk_display_get_default());
            Report("hold slide=" + std::to_string(GetSlideCounter()));
            std::this_thread::sleep_for(std::chrono::milliseconds(g_options.holdMs));
        }
    }
    void OnEffectEnd(int32_t flag, uint32_t effect) override
    {
        AnimLayout::OnEffectEnd(flag, effect);
        if (flag == 0) return;
        Report("end slide=" + std::to_string(GetSlideCounter()));
        ++m_nEnded;
    }
    int m_nEnded = 0;

private:
    uint32_t m_nFrames = 0;
    uint32_t m_nFrame = 0;
};

class CSlideCallback : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(const wchar_t* pstrClass) override
    {
        if (std::wstring(pstrClass) == L"AnimLayout") return new CReportingSlides();
        return m_download.CreateControl(pstrClass);
    }

private:
    CDownload m_download;
};

class CSlideWindow : public CWindowWnd {
public:
    static constexpr UINT kStartTimer = 1;
    static constexpr UINT kSlideTimer = 2;
    static constexpr UINT kQuitTimer = 3;
    static constexpr UINT kPollTimer = 4;

protected:
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        switch (uMsg) {
            case WM_CREATE: {
                m_pm.Init(GetHWND());
                CDialogBuilder builder;
                CControlUI* root = builder.Create(L"DownloadUI.xml", nullptr, &m_callback, &m_pm);
                if (root == nullptr) return -1;
                m_pm.AttachDialog(root);
                if (auto* panel = dynamic_cast<CDownloadUI*>(m_pm.FindControl(L"DownloadCtrl")))
                    ShowProgress(dynamic_cast<CContainerUI*>(panel->AddProgressRow(L"row")));
                if (g_options.noSlides) {
                    PlaceSlideTexts(m_pm, L"Powerful Data Recovery",
                                    L"Powerful data recovery software to rescue all lost files from hard "
                                    L"drives or removable devices.",
                                    608, 95);
                    m_pm.FindControl(L"AnimLayout")->SetBkImage(L"file='Download_Pic1.png'");
                }
                SetTimer(kStartTimer, 500);
                if (g_options.runSeconds > 0)
                    SetTimer(kQuitTimer, static_cast<UINT>(g_options.runSeconds) * 1000);
                return 0;
            }
            case WM_TIMER:
                OnTimer(static_cast<UINT>(wParam));
                return 0;
            case WM_DESTROY:
                PostQuitMessage(0);
                break;
            default:
                break;
        }
        LRESULT lRes = 0;
        if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }

private:
    // The row as the download window fills it later on.
    static void ShowProgress(CContainerUI* row)
    {
        if (row == nullptr || row->GetCount() < 5) return;
        if (g_options.progress >= 0) {
            if (auto* bar = dynamic_cast<CProgressUI*>(row->GetItemAt(1)->GetInterface(L"Progress")))
                bar->SetValue(g_options.progress);
            row->GetItemAt(4)->SetText(std::to_wstring(g_options.progress) + L"%");
        }
        if (!g_options.installStatus.empty()) {
            CControlUI* status = row->GetItemAt(2);
            RECT rc = status->GetPos();
            rc.right += 100;
            status->SetPos(rc);
            status->SetText(Utf8ToWide(g_options.installStatus));
            row->GetItemAt(3)->SetVisible(false);
        }
    }

    void OnTimer(UINT id)
    {
        if (id == kStartTimer) {
            KillTimer(kStartTimer);
            UpdateWindow();
            gdk_display_flush(gdk_display_get_default());
            const RECT rc = GetWindowRect();
            Report("ready x=" + std::to_string(rc.left) + " y=" + std::to_string(rc.top));
            if (!g_options.noSlides) {
                ShowNextSlide(m_pm);
                SetTimer(kSlideTimer, static_cast<UINT>(g_options.periodMs));
            }
            if (g_options.slides > 0) SetTimer(kPollTimer, 50);
        } else if (id == kSlideTimer) {
            ShowNextSlide(m_pm);
        } else if (id == kQuitTimer) {
            DestroyWindow();
        } else if (id == kPollTimer) {
            auto* slides = dynamic_cast<CReportingSlides*>(m_pm.FindControl(L"AnimLayout"));
            if (slides != nullptr && slides->m_nEnded >= g_options.slides) {
                KillTimer(kPollTimer);
                KillTimer(kSlideTimer);
                SetTimer(kQuitTimer, static_cast<UINT>(g_options.periodMs));
            }
        }
    }

    CPaintManagerUI m_pm;
    CSlideCallback m_callback;
};

bool ParseOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto number = [&](int& out) {
            if (i + 1 >= argc) return false;
            out = std::atoi(argv[++i]);
            return true;
        };
        bool ok = true;
        if (a == "--period")
            ok = number(g_options.periodMs) && g_options.periodMs > 0;
        else if (a == "--slides")
            ok = number(g_options.slides);
        else if (a == "--run-seconds")
            ok = number(g_options.runSeconds);
        else if (a == "--hold-ms")
            ok = number(g_options.holdMs);
        else if (a == "--x")
            ok = number(g_options.x);
        else if (a == "--y")
            ok = number(g_options.y);
        else if (a == "--lang" && i + 1 < argc)
            g_options.lang = argv[++i];
        else if (a == "--progress")
            ok = number(g_options.progress);
        else if (a == "--install-status" && i + 1 < argc)
            g_options.installStatus = argv[++i];
        else if (a == "--no-slides")
            g_options.noSlides = true;
        else if (a == "--frame-times")
            g_options.frameTimes = true;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "slide_window: bad option %s\n", a.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!ParseOptions(argc, argv)) return 2;
    UseGtkBackend();
    CPaintManagerUI::SetResourcePath(platform::GetExecutableFolder() + L"skin_anima/");
    if (!g_options.lang.empty())
        Singleton<CLanguageText>::Instance().SelectLanguage(g_options.lang,
                                                            CPaintManagerUI::GetResourcePath() + L"lang/");
    auto* wnd = new CSlideWindow();
    if (wnd->Create(nullptr, L"Slides", WS_POPUP | WS_VISIBLE, 0, g_options.x, g_options.y, 650, 520) ==
        nullptr) {
        delete wnd;
        return 1;
    }
    CPaintManagerUI::MessageLoop();
    delete wnd;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long long cpuUs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                            usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    Report("cpu-ms=" + std::to_string(cpuUs / 1000));
    return 0;
}
