// CEditUI: a one-line text box with a caret, keyboard input and input-method text.
#pragma once

#include "ui/toolkit/LabelUI.h"

// Typing sends "textchanged" after each change and Enter sends "return".
// Window thread only; owned by its parent.
class CEditUI : public CLabelUI {
public:
    CEditUI();

    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;
    bool IsInteractive() const override { return true; }
    bool IsFocusable() const override { return true; }

    // Program changes move the caret to the end, are not cut to the typing
    // limit and send no notification.
    void SetText(const std::wstring& sText) override;
    int GetCaret() const { return m_iCaret; }
    void SetCaret(int iPos);
    void SetMaxChar(int n) { m_iMaxChar = n; }
    int GetMaxChar() const { return m_iMaxChar; }
    void SetReadOnly(bool b) { m_bReadOnly = b; }
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetPasswordMode(bool b);

    // Caret rectangle of the last paint, in window coordinates (for input methods).
    RECT GetCaretRect() const { return m_rcCaret; }

    void DoEvent(TEventUI& event) override;
    bool SetAttribute(const std::wstring& sName, const std::wstring& sValue) override;

protected:
    void PaintText(IUIRender& render) override;
    void PaintBorder(IUIRender& render) override;
    // Inserts text at the caret; false when nothing could be inserted.
    bool InsertText(const std::wstring& s);

    int m_iCaret = 0;
    int m_iMaxChar = 255;
    bool m_bReadOnly = false;
    bool m_bPassword = false;
    int m_iScroll = 0;
    RECT m_rcCaret;
    DWORDCOLOR m_dwFocusBorderColor = 0;
};
