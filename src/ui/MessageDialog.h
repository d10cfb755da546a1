// CMessageDialog: what the installer's four modal question dialogs share:
// creation from a layout, translated texts, the picture, the two answers and
// the close button, Escape ignored, and dragging by the texts.
#pragma once

#include <string>

#include "ui/BaseImpiEx.h"
#include "ui/toolkit/UIlib.h"

// Created by its caller (usually on the stack), shown modally, then read
// back through the install context's GetWindowResult. Window thread only.
// OnFinalMessage does not delete the object.
class CMessageDialog : public WindowImplBase, public CBaseImpiEx {
public:
    // "closebtn" stores 0 and closes with IDCLOSE; sFirstAnswer stores 1 and
    // closes with IDOK; sSecondAnswer (none when empty) stores 2 and closes
    // with IDCANCEL.
    CMessageDialog(std::wstring sFirstAnswer, std::wstring sSecondAnswer);

    // Creates the dialog window owned by hWndParent at (0, 0) with the dialog
    // style and the given size; the stored answer is 0 until a button sets
    // it. Null on failure.
    HWND CreateDialogWindow(HWND hWndParent, const wchar_t* pstrTitle, int cx, int cy);
    // Places the dialog centred over a rectangle (screen coordinates), size
    // and stacking unchanged, without activating it.
    void CenterOver(const RECT& rcOwner);
    // Creates the dialog over hWndParent, centres it there (over the screen
    // without a parent) and runs it modally. The stored answer (0 when the
    // window could not be made).
    int Run(HWND hWndParent, const wchar_t* pstrTitle, int cx = kSmallWidth, int cy = kSmallHeight);

    // The size of the small question dialogs (caution, quit, close).
    static constexpr int kSmallWidth = 454;
    static constexpr int kSmallHeight = 242;

    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hWnd) override;

    // The picture every dialog but the install check shows.
    static constexpr const wchar_t* kInquiryImage = L"file='inquiry.png'";
    static constexpr const wchar_t* kSighImage = L"file='Sigh.png'";

protected:
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // Escape is handled and does nothing; Enter is left to the toolkit.
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
    // Buttons, options, check boxes, combos and edits are the client; texts
    // and pictures drag the dialog.
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // Run once the tree is built: texts and picture, in the dialog's order.
    virtual void ShowContent();
    // Sets the background of "msg_img" when the layout has it.
    void SetMessageImage(const wchar_t* pstrImage);
    // Gives the keyboard focus to the layout's default button, else to the
    // first answer: the dialog opens ready for Enter, Space and Tab.
    void FocusFirstAnswer();

private:
    std::wstring m_strFirstAnswer;
    std::wstring m_strSecondAnswer;
};
