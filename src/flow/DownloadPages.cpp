// CDownloadFrame's pages: which controls each page shows or hides, the
// background picture of each page, and one progress record in the panel row.
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "core/InstallPublic.h"
#include "core/LanguageText.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "flow/DownloadFrame.h"
#include "ui/DownloadUI.h"

namespace {

constexpr const wchar_t* kOfflineBackground = L"file='NetFaild.png'";
constexpr const wchar_t* kFinishedBackground = L"file='Download.png'";
constexpr const wchar_t* kErrorBackground = L"file='InstallFaild.png'";
// How much wider the remaining-time child becomes when it shows an
// installer's text instead.
constexpr int kInstallTextWidening = 100;

std::wstring Translate(const wchar_t* id) { return Singleton<CLanguageText>::Instance().Translate(id); }

// "%%" writes a literal percent sign, so 57 becomes "57%"; sixteen characters hold any int with
// its sign, the sign and the terminator.
std::wstring FormatPercent(int percent)
{
    wchar_t text[16];
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%d%%", percent);
    return text;
}

// The percent of a record as the bar and the percent text show it: whole
// numbers, truncated; a value that is not a number counts as 0.
int WholePercent(double percent)
{
    // NaN fails every comparison, so it is caught first; otherwise it would reach the cast, which
    // is undefined for NaN. Examples: 57.9 gives 57, -3 gives 0, 250 gives 100.
    if (!std::isfinite(percent)) return 0;
    if (percent <= 0.0) return 0;
    if (percent >= 100.0) return 100;
    return static_cast<int>(percent);
}

// Gives null for a null row or an index past the last item, so each caller tests one pointer
// instead of two.
CControlUI* Child(CContainerUI* row, int index)
{
    return row != nullptr && index < row->GetCount() ? row->GetItemAt(index) : nullptr;
}

void SetBar(CContainerUI* row, int value)
{
    CControlUI* child = Child(row, ROW_PROGRESS);
    // GetInterface gives null when the child at that index is not a progress control, and then the
    // bar is left untouched.
    if (auto* bar = child != nullptr ? static_cast<CProgressUI*>(child->GetInterface(L"Progress")) : nullptr)
        bar->SetValue(value);
}

// Applies (name, visible) pairs in order; names the layout lacks are skipped.
void SetShown(CPaintManagerUI& manager, std::initializer_list<std::pair<const wchar_t*, bool>> changes)
{
    // Pairs are applied in list order, so a later pair for the same name wins.
    for (const auto& change : changes) {
        if (CControlUI* control = manager.FindControl(change.first)) control->SetVisible(change.second);
    }
}

void SetBackground(CPaintManagerUI& manager, const wchar_t* image)
{
    if (CControlUI* background = manager.FindControl(L"VerticalLayout_background"))
        background->SetBkImage(image);
}

// Gives the keyboard focus to a page's main button, so that Enter or Space
// answers the page at once; null leaves no control focused.
void FocusPageButton(CPaintManagerUI& manager, const wchar_t* name)
{
    manager.SetFocus(name != nullptr ? manager.FindControl(name) : nullptr);
}

}  // namespace

void CDownloadFrame::ShowOfflinePage()
{
    // The page value is set before anything else, so a close from this point on closes without a
    // question.
    m_context.SetDownloadPage(3);
    m_hub.StopAll();
    SetShown(m_PaintManager, {{L"DownloadCtrl", false},
                              {L"HorzontalLayout_Download_Nomal", false},
                              {L"HorzontalLayout_Download_Offline", true},
                              {L"Title", true},
                              {L"AnimLayout", false},
                              {L"Download_Page_Offline", true},
                              {L"minbtn", false},
                              {L"closebtn", true}});
    // On this page the pair is Restartdownload and Offlinedownload; the main button is centred
    // when no offline link is known.
    ShowOfflineButton(L"Restartdownload", L"Offlinedownload");
    // The slide timer would otherwise keep firing behind the end page.
    KillTimer(TIMER_SLIDE);
    SetBackground(m_PaintManager, kOfflineBackground);
    FocusPageButton(m_PaintManager, L"Restartdownload");
}

void CDownloadFrame::ShowDownloadPage()
{
    SetShown(m_PaintManager, {{L"DownloadCtrl", true},
                              {L"HorzontalLayout_Download_Nomal", true},
                              {L"HorzontalLayout_Download_Offline", false},
                              {L"Title", false},
                              {L"AnimLayout", true},
                              {L"Download_Page_Offline", false},
                              {L"minbtn", true},
                              // The user can always quit (with the quit
                              // question), also after a Retry.
                              {L"closebtn", true}});
    SetBackground(m_PaintManager, L"");
    // The page has no answer to give: no control is focused, so that a
    // stray Enter or Space neither minimises nor asks to quit; Tab reaches
    // minimise and close.
    FocusPageButton(m_PaintManager, nullptr);
}

// Unlike the offline and error pages, this page leaves the page value as it was, so the frame's
// own close handling still applies.
void CDownloadFrame::ShowFinishedPage()
{
    SetShown(m_PaintManager,
             {{L"DownloadCtrl", false}, {L"StartNow", true}, {L"minbtn", false}, {L"closebtn", true}});
    KillTimer(TIMER_SLIDE);
    SetBackground(m_PaintManager, kFinishedBackground);
    SetShown(m_PaintManager, {{L"Title", true},
                              {L"AnimLayout", false},
                              {L"Download_Page_Offline", false},
                              {L"Download_Page_Over", true}});
    FocusPageButton(m_PaintManager, L"StartNow");
}

void CDownloadFrame::ShowErrorPage()
{
    // Same page value as the offline page, so closing the error page asks no question.
    m_context.SetDownloadPage(3);
    SetShown(m_PaintManager, {{L"DownloadCtrl", false},
                              {L"Title", true},
                              {L"AnimLayout", false},
                              {L"HorzontalLayout_Download_Nomal", false},
                              {L"HorzontalLayout_Download_Offline", false},
                              {L"HorzontalLayout_Install_Error", true},
                              {L"minbtn", false},
                              {L"closebtn", true}});
    ShowOfflineButton(L"RestartInstall", L"OfflinedownloadInstall");
    KillTimer(TIMER_SLIDE);
    SetBackground(m_PaintManager, kErrorBackground);
    // All four page panels are set here, so whichever panel was shown before is hidden.
    SetShown(m_PaintManager, {{L"Download_Page_Nomal", false},
                              {L"Download_Page_Offline", false},
                              {L"Download_Page_Over", false},
                              {L"Download_Page_Error", true}});
    FocusPageButton(m_PaintManager, L"RestartInstall");
}

void CDownloadFrame::ShowOfflineButton(const wchar_t* pstrMain, const wchar_t* pstrOffline)
{
    CControlUI* offline = m_PaintManager.FindControl(pstrOffline);
    // Without an offline button the main button also keeps its current position.
    if (offline == nullptr) return;
    const bool bLink = !m_context.GetOfflineUrl().empty();
    offline->SetVisible(bLink);
    CControlUI* main = m_PaintManager.FindControl(pstrMain);
    if (main == nullptr) return;
    // The layout places the two buttons side by side; alone, the page's main
    // button stands in the middle of its row.
    const SIZE paired = m_mapPairedButtonXY.emplace(pstrMain, main->GetFixedXY()).first->second;
    SIZE pos = paired;
    CControlUI* row = main->GetParent();
    if (!bLink && row != nullptr) {
        // A row without a fixed width is measured by its laid-out rectangle. Example: a row 400
        // wide and a button 120 wide give cx = (400 - 120) / 2 = 140. cy keeps the paired value.
        const int rowWidth = row->GetFixedWidth() > 0 ? row->GetFixedWidth() : RectWidth(row->GetPos());
        pos.cx = (rowWidth - main->GetFixedWidth()) / 2;
    }
    main->SetFixedXY(pos);
}

void CDownloadFrame::ShowPleaseWait()
{
    // Only the status text changes; the bar, the percent and the other children keep what they
    // showed.
    if (CControlUI* status = Child(GetProgressRow(), ROW_STATUS))
        status->SetText(Translate(L"Please wait a moment..."));
}

void CDownloadFrame::ResetProgressRow()
{
    CContainerUI* row = GetProgressRow();
    if (row == nullptr) return;
    if (CControlUI* status = Child(row, ROW_STATUS)) status->SetText(Translate(L"Please wait a moment..."));
    SetBar(row, 0);
    // UpdateProgress shows the remaining child again only for a record with installer text. Its
    // empty-text branch sets the text but leaves the visibility as it is.
    if (CControlUI* remaining = Child(row, ROW_REMAINING)) remaining->SetVisible(false);
    if (CControlUI* speed = Child(row, ROW_SPEED)) speed->SetVisible(false);
    if (CControlUI* percent = Child(row, ROW_PERCENT)) percent->SetText(L"0%");
}

void CDownloadFrame::UpdateProgress(const _tagDownloadInfo& info)
{
    CContainerUI* row = GetProgressRow();
    if (row == nullptr) return;
    // The bar and the percent text use the same whole number. For example, 57.9 sets the bar to 57
    // and the text to "57%".
    const int percent = WholePercent(info.percent);
    SetBar(row, percent);
    if (CControlUI* status = Child(row, ROW_STATUS))
        status->SetText(Translate(info.kind == 1 ? L"Downloading..." : L"Installing..."));
    if (CControlUI* remaining = Child(row, ROW_REMAINING)) {
        if (info.text.empty()) {
            // Without installer text the child shows the record's remaining time, converted from
            // UTF-8.
            remaining->SetText(Utf8ToWide(info.remaining));
        } else {
            // Widening happens only when the child goes from hidden to shown, so later installer
            // records do not widen it again. Example: a right edge of 300 becomes 400.
            if (!remaining->IsVisible()) {
                RECT rc = remaining->GetPos();
                rc.right += kInstallTextWidening;
                remaining->SetPos(rc);
                remaining->SetVisible(true);
            }
            remaining->SetText(info.text);
        }
    }
    if (CControlUI* speed = Child(row, ROW_SPEED)) speed->SetText(Utf8ToWide(info.speed));
    if (CControlUI* text = Child(row, ROW_PERCENT)) text->SetText(FormatPercent(percent));
}

std::wstring CDownloadFrame::DescribeState()
{
    // Produces a line like "page=1 background=... shown=Title,closebtn | 0:text | 1(hidden):...";
    // ReportState compares it with the last one sent.
    std::wstring state = L"page=" + std::to_wstring(m_context.GetDownloadPage());
    if (CControlUI* background = m_PaintManager.FindControl(L"VerticalLayout_background"))
        state += L" background=" + background->GetBkImage();
    state += L" shown=";
    bool first = true;
    for (const wchar_t* name :
         {L"Title", L"AnimLayout", L"DownloadCtrl", L"HorzontalLayout_Download_Nomal",
          L"HorzontalLayout_Download_Offline", L"HorzontalLayout_Install_Error", L"Download_Page_Offline",
          L"Download_Page_Over", L"Download_Page_Error", L"StartNow", L"Restartdownload", L"Offlinedownload",
          L"RestartInstall", L"OfflinedownloadInstall", L"minbtn", L"closebtn"}) {
        CControlUI* control = m_PaintManager.FindControl(name);
        // IsVisibleInTree also counts hidden parents, so a control inside a hidden panel is left
        // out of the list.
        if (control == nullptr || !control->IsVisibleInTree()) continue;
        state += first ? L"" : L",";
        state += name;
        first = false;
    }
    CContainerUI* row = GetProgressRow();
    for (int i = 0; row != nullptr && i < row->GetCount(); ++i) {
        CControlUI* child = row->GetItemAt(i);
        // Row children report their own visibility flag instead, so a child of a hidden row still
        // shows as not hidden.
        state += L" | " + std::to_wstring(i) + (child->IsVisible() ? L"" : L"(hidden)") + L":";
        // A progress child is reported as bar=value, since its text does not carry the value.
        if (auto* progress = static_cast<CProgressUI*>(child->GetInterface(L"Progress")))
            state += L"bar=" + std::to_wstring(progress->GetValue());
        else
            state += child->GetText();
    }
    return state;
}
