// CDownloadFrame: the installer's second window. It downloads and installs
// the product through the flow core and the message hub, shows slides and
// progress while it works, and ends on one of its end pages.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "download/DownloadInfo.h"
#include "flow/DownloadFlow.h"
#include "ui/BaseImpi.h"
#include "ui/toolkit/UIlib.h"

class CDownloadUI;
class CInstallPublic;
class CMsgManager;

// Created by start-up after the main window chose "install" and never deleted
// before the process ends (the hub's workers may still call its slots while
// the hub shuts down). Everything runs on the window thread except the flow
// sink (IDownloadFlowSink), which hub threads call and which only posts
// owned copies to the window.
//
// Closing: the close button and the window system's close (Alt+F4) act
// alike. On the download page (page value 1) they ask first: the quit
// question while nothing is installed yet, the close question (which can
// start the product) once it is. A confirmed close closes the window at once
// whatever the hub is doing: nothing new starts, a download in progress is
// stopped and its part files deleted, and a running installation is left to
// finish while the process shuts down. On the end pages with the value 3 the
// window closes without a question. A WM_CLOSE the window did not confirm
// closes only when the hub is idle or done or such an end page is shown.
class CDownloadFrame : public CWindowWnd, public INotifyUI, public CBaseImpi, private IDownloadFlowSink {
public:
    // Messages from the flow's hand-overs; wParam repeats the number.
    static constexpr UINT WM_DOWNLOAD_INFO = WM_USER + 101;
    static constexpr UINT WM_STEP_RESULT = WM_USER + 102;
    static constexpr UINT WM_STEP_ERROR = WM_USER + 103;
    // The settings were accepted and the transfer began (wParam: 1 when every
    // file was present already).
    static constexpr UINT WM_TRANSFER_BEGUN = WM_USER + 104;

    static constexpr UINT TIMER_SLIDE = 1;
    static constexpr UINT TIMER_RETRY_FETCH = 2;
    static constexpr UINT TIMER_FIRST_FETCH = 3;
    static constexpr UINT kSlideMs = 8000;
    static constexpr UINT kRetryFetchMs = 500;
    static constexpr UINT kFirstFetchMs = 1000;

    // hub and context must outlive the window object.
    CDownloadFrame(CMsgManager& hub, CInstallPublic& context);

    void Notify(TNotifyUI& msg) override;
    void InitWindow();

    // The settings URL of this machine (x64 or x86 file on the CDN base).
    static bool IsX64System();
    static std::wstring GetRemoteSettingsUrl();
    // Hands the settings URL to the hub's settings thread; returns at once.
    void FetchRemoteSettings();

    // The close dialog over this window, asked once the product is installed:
    // 0 its close button, 1 "Quitbtn", 2 "Cancelbtn" (start the product).
    int ConfirmClose();
    // The quit dialog, asked while nothing is installed yet: true for "Quit".
    bool ConfirmQuit();
    // The restart dialog before "Reinstall" restarts the computer: true for
    // "Restart now" only.
    bool ConfirmRestart();
    void StartProduct();
    void OpenOfflineLink();
    void RestartComputer();
    void OnRetryDownload();
    void ShowNextSlide();

    // Page actions (DownloadPages.cpp). Each end page gives its main button
    // the keyboard focus (Retry, Start Now, Reinstall); the download page
    // leaves no control focused.
    void ShowOfflinePage();
    void ShowDownloadPage();
    void ShowFinishedPage();
    void ShowErrorPage();
    void ShowPleaseWait();
    void ResetProgressRow();
    // An end page's offline button shows only when the settings named an
    // offline link; alone, the page's main button moves to the row's middle.
    void ShowOfflineButton(const wchar_t* pstrMain, const wchar_t* pstrOffline);
    void UpdateProgress(const _tagDownloadInfo& info);

    CDownloadFlow& GetFlow() { return m_flow; }
    // One line describing what the window shows: the page value, the
    // background picture, which page controls are visible, and the progress
    // row (each child's visibility and text, the bar's value).
    std::wstring DescribeState();
    // Called on the window thread with DescribeState whenever it changed after
    // a message, a timer or a click (test and diagnostic runs).
    void SetStateObserver(std::function<void(const std::wstring&)> fnObserver)
    {
        m_fnStateObserver = std::move(fnObserver);
    }
    // 1 once "StartNow" was chosen.
    int32_t GetStartProduct() const { return m_bStartProduct; }

protected:
    const wchar_t* GetWindowClassName() const override { return L"DownloadFrame"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnCreate();
    // The message handling proper; HandleMessage adds the state report.
    LRESULT HandleFrameMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // True when WM_CLOSE may destroy the window.
    bool OnClose();
    void OnTimer(UINT nIDEvent);
    void OnCloseButton();
    // The hub is done and the product's executable exists.
    bool ProductInstalled() const;
    void OnStartNow();
    void OnStepResult(int step);
    void OnTransferBegun(bool bAllPresent);
    // The row of "DownloadCtrl" (its item 0), or null.
    CContainerUI* GetProgressRow() const;
    void RestartSlideTimer();
    void ReportState();

    // IDownloadFlowSink: hub threads; each posts an owned copy or a value.
    void PostDownloadInfo(std::unique_ptr<_tagDownloadInfo> info) override;
    void PostStepResult(int step) override;
    void PostStepError(int step) override;
    void PostTransferBegun(bool bAllPresent) override;

    int32_t m_bStartProduct = 0;
    CDownloadUI* m_pDownloadCtrl = nullptr;
    // The record last shown by UpdateProgress (window thread only; workers
    // hand over owned copies instead of writing here).
    _tagDownloadInfo m_downloadInfo;
    // The user confirmed closing while the hub was still at work.
    bool m_bCloseConfirmed = false;
    // The window's handle for the hand-overs from hub threads (set once the
    // window exists; posting to a window that is gone fails harmlessly).
    std::atomic<HWND> m_hPostTarget{nullptr};
    CMsgManager& m_hub;
    CInstallPublic& m_context;
    CDownloadFlow m_flow;
    std::function<void(const std::wstring&)> m_fnStateObserver;
    std::wstring m_strLastState;
    // Where the layout puts each end page's main button beside its offline
    // button (window thread).
    std::map<std::wstring, SIZE> m_mapPairedButtonXY;
};
