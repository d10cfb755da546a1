// CLabelUI: a control that shows one text in a layout font, colour and alignment.
#pragma once

#include "ui/toolkit/ControlUI.h"

// The text may carry the <f N>/<c #RRGGBB> markup (on unless showhtml="false").
// Window thread only; owned by its parent.
class CLabelUI : public CControlUI {
public:
    CLabelUI();

    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;

    int GetFont() const { return m_iFont; }
    void SetFont(int iFont);
    DWORDCOLOR GetTextColor() const { return m_dwTextColor; }
    void SetTextColor(DWORDCOLOR color);
    void SetDisabledTextColor(DWORDCOLOR color);
    UINT GetTextStyle() const { return m_uTextStyle; }
    void SetTextStyle(UINT uStyle);
    const RECT& GetTextPadding() const { return m_rcTextPadding; }
    void SetTextPadding(const RECT& rc);
    bool IsShowHtml() const { return m_bShowHtml; }
    void SetShowHtml(bool bShow);

    bool SetAttribute(const std::wstring& sName, const std::wstring& sValue) override;
    // A label (role label) also hands out its shown text as its text.
    void GetAccessible(_tagAccessible& acc) const override;

protected:
    E_ACCROLE GetClassAccessibleRole() const override { return ACCROLE_LABEL; }
    // The shown text: markup resolved unless showhtml="false".
    std::wstring GetAccessibleText() const override;
    void PaintText(IUIRender& render) override;
    // Text runs of sText in this control's font and colour.
    std::vector<TTextRun> MakeRuns(const std::wstring& sText, DWORDCOLOR color) const;
    void PaintTextIn(IUIRender& render, const std::wstring& sText, DWORDCOLOR color);

    int m_iFont = -1;
    DWORDCOLOR m_dwTextColor = 0xFF000000;
    DWORDCOLOR m_dwDisabledTextColor = 0xFFA0A0A0;
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT m_rcTextPadding;
    bool m_bShowHtml = true;
};
