// CEditUI: a one-line text box with a caret, a selection, keyboard and mouse
// editing, the clipboard and input-method text.
#pragma once

#include "ui/toolkit/LabelUI.h"

// Typing sends "textchanged" after each change and Enter sends "return".
// Shift with the arrows, Home and End, a mouse drag and Ctrl+A select;
// Ctrl+C / Ctrl+X / Ctrl+V use the window system's clipboard (a password box
// gives nothing to it). Typing or pasting replaces the selection.
// Window thread only; owned by its parent.
class CEditUI : public CLabelUI {
public:
    CEditUI();

    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;
    bool IsInteractive() const override { return true; }
    bool IsFocusable() const override { return true; }
    bool IsTabStop() const override { return true; }
    // Every key but Tab and Escape.
    bool WantsKey(UINT vk) const override;

    // Program changes move the caret to the end, clear the selection, are not
    // cut to the typing limit and send no notification.
    void SetText(const std::wstring& sText) override;
    int GetCaret() const { return m_iCaret; }
    // Moves the caret (clamped); bExtend keeps the selection's other end.
    void SetCaret(int iPos, bool bExtend = false);
    // The selection as [start, end) character positions; empty when equal.
    void GetSel(int& iStart, int& iEnd) const;
    void SetSel(int iStart, int iEnd);
    std::wstring GetSelText() const;
    void SetMaxChar(int n) { m_iMaxChar = n; }
    int GetMaxChar() const { return m_iMaxChar; }
    void SetReadOnly(bool b) { m_bReadOnly = b; }
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetPasswordMode(bool b);

    // Clipboard commands, as Ctrl+C / Ctrl+X / Ctrl+V give them.
    void Copy();
    void Cut();
    void Paste();

    // Caret rectangle of the last paint, in window coordinates (for input methods).
    RECT GetCaretRect() const { return m_rcCaret; }
    bool GetCaret(RECT& rcCaret) const override;

    void DoEvent(TEventUI& event) override;
    bool SetAttribute(const std::wstring& sName, const std::wstring& sValue) override;
    // Named only by the layout (accname, acclabel), never by its content;
    // the text is what it shows (stars in a password box) with the caret and
    // the selection.
    void GetAccessible(_tagAccessible& acc) const override;
    // Replaces the whole text as typing would (control characters dropped,
    // cut to the typing limit, "textchanged" when it changed); false when the
    // box is read-only, disabled or hidden.
    bool SetAccessibleText(const std::wstring& sText) override;

protected:
    E_ACCROLE GetClassAccessibleRole() const override { return ACCROLE_TEXTENTRY; }
    std::wstring GetAccessibleText() const override { return ShownText(); }
    void PaintText(IUIRender& render) override;
    void PaintBorder(IUIRender& render) override;
    // Replaces the selection with text (control characters dropped, cut to
    // the typing limit); false when nothing changed.
    bool InsertText(const std::wstring& s);
    // Deletes the selection; false when it was empty.
    bool DeleteSel();
    // The text as shown (stars in a password box).
    std::wstring ShownText() const;
    // Width in pixels of the first n shown characters.
    int PrefixWidth(int n) const;
    // The caret position nearest to a window x coordinate.
    int PosFromX(int x) const;
    RECT TextRect() const;
    void KeyDown(const TEventUI& event);

    int m_iCaret = 0;
    int m_iAnchor = 0;  // the selection's other end
    int m_iMaxChar = 255;
    bool m_bReadOnly = false;
    bool m_bPassword = false;
    bool m_bMouseSelecting = false;
    int m_iScroll = 0;
    RECT m_rcCaret;
    DWORDCOLOR m_dwFocusBorderColor = 0;
    DWORDCOLOR m_dwSelBkColor = 0xFF3399FF;
    DWORDCOLOR m_dwSelTextColor = 0xFFFFFFFF;
};
