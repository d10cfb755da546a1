// CDownloadFrame: creation, window messages, timers, buttons, the close
// rules and the hand-overs from the hub's threads to the window thread.
#include "flow/DownloadFrame.h"

#include <utility>

#include "core/FileUtils.h"
#include "core/InstallPublic.h"
#include "core/TextHelpers.h"
#include "install/MsgManager.h"
#include "platform/Shell.h"
#include "ui/CloseDialog.h"
#include "ui/Download.h"
#include "ui/DownloadUI.h"
#include "ui/QuitDialog.h"
#include "ui/RestartDialog.h"
#include "ui/SlideShow.h"

// The flow gets this frame as its sink, so every hand-over from the hub's threads comes back
// through the Post methods at the end of this file.
CDownloadFrame::CDownloadFrame(CMsgManager& hub, CInstallPublic& context)
    : m_hub(hub), m_context(context), m_flow(hub, context, *this)
{
    m_vecTextControls = {L"DownloadLable",
                         L"Download_PageNomal_Title",
                         L"Download_PageNomal_Text",
                         L"Download_PageOffline_Title",
                         L"Download_PageOffline_Text",
                         L"Download_PageOver_Title",
                         L"Download_PageOver_Text",
                         L"Download_PageError_Title",
                         L"Download_PageError_Text",
                         L"DownloadNow",
                         L"StartNow",
                         L"Offlinedownload",
                         L"Restartdownload",
                         L"RestartInstall",
                         L"OfflinedownloadInstall"};
}

bool CDownloadFrame::IsX64System() { return CDownloadFlow::IsX64System(); }

std::wstring CDownloadFrame::GetRemoteSettingsUrl()
{
    return CDownloadFlow::GetRemoteSettingsUrl(IsX64System());
}

void CDownloadFrame::FetchRemoteSettings() { m_flow.FetchRemoteSettings(); }

LRESULT CDownloadFrame::OnCreate()
{
    // Stored before the layout is built, because the Post methods read it from hub threads;
    // returning -1 from WM_CREATE makes the window's creation fail.
    m_hPostTarget.store(GetHWND());
    CDownload callback;
    if (!CreateFromLayout(*this, L"DownloadUI.xml", &callback, this)) return -1;
    InitWindow();
    return 0;
}

void CDownloadFrame::InitWindow()
{
    CControlUI* control = m_PaintManager.FindControl(L"DownloadCtrl");
    // The progress row sits at index 0, where GetProgressRow looks for it; without a DownloadCtrl
    // there is no row, and progress records and step results are then dropped.
    m_pDownloadCtrl = control != nullptr ? dynamic_cast<CDownloadUI*>(control) : nullptr;
    if (m_pDownloadCtrl != nullptr) m_pDownloadCtrl->AddProgressRow(L"");
    RefreshTexts();
    // The first fetch waits for a timer so that creation finishes first; OnTimer kills that timer,
    // so it fires once.
    SetTimer(TIMER_FIRST_FETCH, kFirstFetchMs);
}

CContainerUI* CDownloadFrame::GetProgressRow() const
{
    if (m_pDownloadCtrl == nullptr || m_pDownloadCtrl->GetCount() == 0) return nullptr;
    CControlUI* row = m_pDownloadCtrl->GetItemAt(0);
    return row != nullptr ? dynamic_cast<CContainerUI*>(row) : nullptr;
}

void CDownloadFrame::ShowNextSlide() { ::ShowNextSlide(m_PaintManager); }

void CDownloadFrame::RestartSlideTimer()
{
    // Killing the timer first makes the next slide come a full kSlideMs after this call, not on
    // the old timer's schedule.
    KillTimer(TIMER_SLIDE);
    SetTimer(TIMER_SLIDE, kSlideMs);
}

LRESULT CDownloadFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The frame handles the message first, so ReportState describes the state after it took
    // effect, and only for the message kinds listed below.
    const LRESULT lRes = HandleFrameMessage(uMsg, wParam, lParam);
    switch (uMsg) {
        case WM_DOWNLOAD_INFO:
        case WM_STEP_RESULT:
        case WM_STEP_ERROR:
        case WM_TRANSFER_BEGUN:
        case WM_TIMER:
        case WM_LBUTTONUP:
        case WM_KEYDOWN:
            ReportState();
            break;
        default:
            break;
    }
    return lRes;
}

void CDownloadFrame::ReportState()
{
    // The observer hears nothing once the window is gone, and a description equal to the last one
    // reported is not sent again.
    if (!m_fnStateObserver || !IsWindow()) return;
    std::wstring state = DescribeState();
    if (state == m_strLastState) return;
    m_strLastState = std::move(state);
    m_fnStateObserver(m_strLastState);
}

LRESULT CDownloadFrame::HandleFrameMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
        case WM_CREATE:
            return OnCreate();
        case WM_DESTROY:
            PostQuitMessage(0);
            break;
        case WM_CLOSE:
            // A close that is not allowed now is consumed: the window stays.
            if (!OnClose()) return 0;
            // An allowed close goes on to the paint manager and the default handling.
            break;
        case WM_TIMER:
            OnTimer(static_cast<UINT>(wParam));
            return 0;
        case WM_NCHITTEST:
            return OnNcHitTest(*this, lParam);
        case WM_SIZE:
            OnSize(*this, wParam);
            break;
        case WM_SYSCOMMAND:
            // The window system's close (Alt+F4) asks what the window's own
            // close button asks.
            if (wParam == SC_CLOSE) {
                OnCloseButton();
                return 0;
            }
            return OnSysCommand(this, [&] { return DefWindowProc(uMsg, wParam, lParam); });
        // The layout draws the whole window: the system's frame is neither sized nor painted, and
        // a double-click on it does nothing.
        case WM_NCCALCSIZE:
        case WM_NCPAINT:
        case WM_NCLBUTTONDBLCLK:
            return 0;
        case WM_DOWNLOAD_INFO: {
            // The posted record belongs to this handler, shown or not.
            std::unique_ptr<_tagDownloadInfo> info = TakePayload<_tagDownloadInfo>(lParam);
            // The record is copied into m_downloadInfo before the progress display is updated from
            // it.
            if (GetProgressRow() != nullptr && info) {
                m_downloadInfo = *info;
                UpdateProgress(m_downloadInfo);
            }
            return 0;
        }
        case WM_STEP_RESULT:
            if (GetProgressRow() != nullptr) OnStepResult(static_cast<int>(lParam));
            return 0;
        case WM_STEP_ERROR:
            // Every step error, including 0 for refused settings, shows the offline page; the step
            // in lParam is not read here.
            ShowOfflinePage();
            return 0;
        case WM_TRANSFER_BEGUN:
            // PostTransferBegun sends 1 in wParam when every file was already present.
            OnTransferBegun(wParam != 0);
            return 0;
        case WM_PAINT:
            if (IsMinimized()) return 0;
            break;
        default:
            break;
    }
    LRESULT lRes = 0;
    // The paint manager sees each message first; what it does not take goes to the base window.
    if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

bool CDownloadFrame::OnClose()
{
    // A confirmed close always passes; otherwise CanClose decides from the hub's state and the
    // context's download page. The window result is recorded before the window closes.
    if (!m_bCloseConfirmed && !m_flow.CanClose(m_context.GetDownloadPage())) return false;
    m_context.SetWindowResult(m_bStartProduct);
    return true;
}

void CDownloadFrame::OnTimer(UINT nIDEvent)
{
    switch (nIDEvent) {
        case TIMER_SLIDE:
            ShowNextSlide();
            break;
        case TIMER_RETRY_FETCH:
        case TIMER_FIRST_FETCH:
            // Both fetch timers are one-shot: the retry timer is armed by OnRetryDownload when no
            // settings were accepted.
            KillTimer(nIDEvent);
            FetchRemoteSettings();
            break;
        default:
            break;
    }
}

void CDownloadFrame::OnStepResult(int step)
{
    // For example, a result for MSG_STEP_DOWNLOAD stops every segment and empties the progress
    // row.
    switch (CDownloadFlow::DecideStep(step)) {
        case E_STEP_ACTION::StopSegmentsAndResetRow:
            m_flow.StopSegments();
            ResetProgressRow();
            break;
        case E_STEP_ACTION::ShowFinishedPage:
            ShowFinishedPage();
            break;
        case E_STEP_ACTION::ShowErrorPage:
            ShowErrorPage();
            break;
        case E_STEP_ACTION::ShowPleaseWait:
            ShowPleaseWait();
            break;
        case E_STEP_ACTION::None:
            break;
    }
}

void CDownloadFrame::OnTransferBegun(bool bAllPresent)
{
    // With every file present there is no download to show, so the row is reset and the animation
    // shown; in both cases the slideshow moves on at once and its interval restarts.
    if (bAllPresent) {
        ResetProgressRow();
        if (CControlUI* anim = m_PaintManager.FindControl(L"AnimLayout")) anim->SetVisible(true);
    }
    KillTimer(TIMER_SLIDE);
    ShowNextSlide();
    SetTimer(TIMER_SLIDE, kSlideMs);
}

void CDownloadFrame::Notify(TNotifyUI& msg)
{
    if (msg.sType != L"click" || msg.pSender == nullptr) return;
    const std::wstring name = msg.pSender->GetName();
    if (name == L"closebtn") {
        OnCloseButton();
    } else if (name == L"minbtn") {
        // Minimizing goes through WM_SYSCOMMAND, so OnSysCommand handles it like the system's own
        // minimize.
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    } else if (name == L"Restartdownload") {
        OnRetryDownload();
    } else if (name == L"RestartInstall") {
        // Other programs' unsaved work would be lost: only a confirmed
        // answer restarts.
        if (ConfirmRestart()) RestartComputer();
    } else if (name == L"Offlinedownload" || name == L"OfflinedownloadInstall") {
        OpenOfflineLink();
    } else if (name == L"StartNow") {
        OnStartNow();
    }
}

void CDownloadFrame::OnCloseButton()
{
    // Only on download page 1 is the user asked: with the product installed, answer 0 cancels and
    // 2 also starts the product; without it, only answer 1 of the quit dialog goes on. Other pages
    // close without asking.
    if (m_context.GetDownloadPage() == 1) {
        if (ProductInstalled()) {
            const int answer = ConfirmClose();
            if (answer == 0) return;
            if (answer == 2) StartProduct();
        } else {
            // Nothing is installed yet: there is nothing to start, only the
            // setup to quit.
            if (!ConfirmQuit()) return;
        }
    }
    // The window result on this path is always 0.
    m_bStartProduct = 0;
    // Whatever was still running is abandoned: nothing new starts, and the
    // parts of an unfinished download go.
    m_flow.AbandonTransfers();
    // Confirmed (or on an end page): the window closes whatever the hub is
    // doing.
    m_bCloseConfirmed = true;
    m_context.SetWindowResult(m_bStartProduct);
    // The posted WM_CLOSE reaches OnClose, which lets it through because m_bCloseConfirmed is set.
    PostMessage(WM_CLOSE);
}

bool CDownloadFrame::ProductInstalled() const
{
    // Both must hold: the hub finished, and the default executable exists as a regular file in the
    // install folder.
    return m_hub.GetState() == CDownloadManager::STATE_DONE &&
           IsRegularFile(m_context.GetInstallDir() + m_context.GetDefaultExeName());
}

void CDownloadFrame::OnStartNow()
{
    // The product starts and the window result is 1; the ticker and segments stop without deleting
    // any part file, and the message loop ends without a WM_CLOSE.
    StartProduct();
    m_bStartProduct = 1;
    m_flow.StopTransfers();
    m_context.SetWindowResult(m_bStartProduct);
    PostQuitMessage(0);
}

// The dialog's answer is returned as it is; OnCloseButton reads 0 as cancel and 2 as close and
// start.
int CDownloadFrame::ConfirmClose() { return CCloseDialog().Run(GetHWND(), L"CCloseDialog"); }

bool CDownloadFrame::ConfirmQuit() { return CQuitDialog().Run(GetHWND(), L"CQuitDialog") == 1; }

bool CDownloadFrame::ConfirmRestart()
{
    return CRestartDialog().Run(GetHWND(), L"CRestartDialog", CRestartDialog::kWidth,
                                CRestartDialog::kHeight) == 1;
}

void CDownloadFrame::OnRetryDownload()
{
    // The download page is shown before either path. Without accepted settings, the fetch follows
    // on the retry timer; otherwise the hub resumes the segments and the slides restart.
    m_context.SetDownloadPage(1);
    ShowDownloadPage();
    if (!m_flow.SettingsAccepted()) {
        SetTimer(TIMER_RETRY_FETCH, kRetryFetchMs);
        return;
    }
    m_flow.RetryDownload();
    RestartSlideTimer();
}

void CDownloadFrame::OpenOfflineLink()
{
    // An empty URL, or one whose scheme is not a transfer scheme, opens nothing.
    const std::string url = WideToUtf8(m_context.GetOfflineUrl());
    // The hub stores only https links (or the plain-HTTP CDN's own scheme);
    // whatever else reaches here, the opener gets no file:, smb: or other
    // local or shared link.
    if (url.empty() || !IsTransferScheme(UrlScheme(url))) return;
    platform::OpenLink(url);
}

void CDownloadFrame::StartProduct()
{
    const std::wstring path = m_context.GetInstallDir() + m_context.GetDefaultExeName();
    // The executable is given its own folder.
    platform::StartProgram(path, ParentFolder(path));
}

void CDownloadFrame::RestartComputer() { platform::RestartComputer(); }

void CDownloadFrame::PostDownloadInfo(std::unique_ptr<_tagDownloadInfo> info)
{
    // PostOwned moves the record into the message; the WM_DOWNLOAD_INFO handler takes it back with
    // TakePayload and frees it whether or not it is shown.
    PostOwned(m_hPostTarget.load(), WM_DOWNLOAD_INFO, WM_DOWNLOAD_INFO, std::move(info));
}

void CDownloadFrame::PostStepResult(int step)
{
    // The step travels in lParam, where WM_STEP_RESULT's handler reads it.
    PostMessage(m_hPostTarget.load(), WM_STEP_RESULT, WM_STEP_RESULT, static_cast<LPARAM>(step));
}

void CDownloadFrame::PostStepError(int step)
{
    PostMessage(m_hPostTarget.load(), WM_STEP_ERROR, WM_STEP_ERROR, static_cast<LPARAM>(step));
}

void CDownloadFrame::PostTransferBegun(bool bAllPresent)
{
    // Only wParam carries the flag, as 1 or 0.
    PostMessage(m_hPostTarget.load(), WM_TRANSFER_BEGUN, bAllPresent ? 1 : 0, 0);
}
