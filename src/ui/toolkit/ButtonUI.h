// CButtonUI: a label that reacts to the mouse, shows state images and sends "click".
#pragma once

#include "ui/toolkit/LabelUI.h"

enum : UINT { UISTATE_HOT = 0x01, UISTATE_PUSHED = 0x02, UISTATE_CAPTURED = 0x04 };

// Window thread only; owned by its parent.
class CButtonUI : public CLabelUI {
public:
    CButtonUI();

    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;
    bool IsInteractive() const override { return true; }
    bool IsTabStop() const override { return true; }
    // Enter and Space click a focused button.
    bool WantsKey(UINT vk) const override;
    bool IsDefaultButton() const override { return m_bDefault; }
    void SetDefaultButton(bool bDefault) { m_bDefault = bDefault; }

    void SetNormalImage(const std::wstring& s);
    void SetHotImage(const std::wstring& s);
    void SetPushedImage(const std::wstring& s);
    void SetDisabledImage(const std::wstring& s);
    const std::wstring& GetNormalImage() const { return m_sNormalImage; }

    // Sends "click" when visible and enabled.
    bool Activate() override;
    void DoEvent(TEventUI& event) override;
    bool SetAttribute(const std::wstring& sName, const std::wstring& sValue) override;
    // Press: what a click does; the default state marks the Enter button.
    void GetAccessible(_tagAccessible& acc) const override;
    bool DoAccessibleAction(E_ACCACTION eAction) override;

protected:
    E_ACCROLE GetClassAccessibleRole() const override { return ACCROLE_PUSHBUTTON; }
    void PaintStatusImage(IUIRender& render) override;
    void PaintText(IUIRender& render) override;
    // The keyboard focus mark: the focused image when there is one (drawn
    // with the state images), else a focus border colour, else a dotted rectangle.
    void PaintBorder(IUIRender& render) override;

    UINT m_uButtonState = 0;
    bool m_bDefault = false;
    DWORDCOLOR m_dwFocusBorderColor = 0;
    std::wstring m_sNormalImage;
    std::wstring m_sHotImage;
    std::wstring m_sPushedImage;
    std::wstring m_sDisabledImage;
    std::wstring m_sFocusedImage;
    DWORDCOLOR m_dwHotTextColor = 0;
    DWORDCOLOR m_dwPushedTextColor = 0;
    DWORDCOLOR m_dwHotBkColor = 0;
};
