// CMainWindow: the installer's first window: agreement and links, folder,
// language, experience program, custom-install panel, and "Install Now".
#pragma once

#include <functional>
#include <string>

#include "ui/BaseImpi.h"
#include "ui/FolderWarning.h"
#include "ui/toolkit/UIlib.h"

// Created with new by start-up and deleted by itself after its final message.
// Window thread only. When it closes it leaves its result (1: go on to the
// download window, 0: the setup ends) in the install context, and on "Install
// Now" also its top-left corner.
class CMainWindow : public CWindowWnd, public INotifyUI, public CBaseImpi {
public:
    CMainWindow();

    void Notify(TNotifyUI& msg) override;
    // The one-shot layout timer.
    static constexpr UINT kLayoutTimer = 4;
    // Height the custom-install panel adds to the window (520 + 80 fits a
    // screen 600 pixels high).
    static constexpr int kCustomPanelHeight = 80;

    // Presets the folder, check boxes, texts and languages; "Install Now"
    // takes the keyboard focus.
    void InitWindow();
    // Switches the texts to a language code and records its language name.
    void ApplyLanguage(const std::string& code);
    // Lists the languages of Language.ini with the current one first.
    void FillLanguageCombo(const std::string& currentCode);
    // Places the four agreement controls side by side as wide as their texts.
    void LayoutAgreementLine();
    void OnTimer(UINT nIDEvent);
    void OnInstallNow();
    void OnBrowseFolder();
    void OnToggleCustomInstall();
    void OnAgreementClicked(TNotifyUI& msg);
    void OnExperienceClicked(TNotifyUI& msg);
    void OnLanguageSelected(TNotifyUI& msg);
    // Asks whether to quit; true for "Quit".
    bool ConfirmQuit();
    // Changes the window height by dy (width kept, not activated), moves it
    // back inside the work area when it now reaches past it, and picks the
    // background for the new height.
    void ResizeBy(int dy);

    int GetCloseResult() const { return m_nCloseResult; }
    // Called once, right after the window's first paint (start-up timing).
    void SetFirstPaintHook(std::function<void()> fnPainted) { m_fnFirstPaint = std::move(fnPainted); }

protected:
    const wchar_t* GetWindowClassName() const override { return L"MainFrame"; }
    UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    LRESULT OnCreate();
    // "closebtn" and the system's close (Alt+F4, the window manager): asks
    // the quit question and closes with result 0 only when it is confirmed.
    void QuitIfConfirmed();
    // A folder that cannot be used: the custom panel opens with the folder's
    // edit box focused, and the warning tells why.
    void ShowFolderProblem(E_FOLDER_PROBLEM problem);
    // A from B: A as wide as its text plus the gap, B right after it.
    void PlaceAfter(CControlUI* pA, int iFontA, CControlUI* pB, int iFontB);
    std::wstring GetSkinFolder() const;

    int m_nCloseResult = 0;
    std::function<void()> m_fnFirstPaint;
};
