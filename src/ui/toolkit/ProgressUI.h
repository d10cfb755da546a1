// CProgressUI: a horizontal bar that fills from left to right with a value.
#pragma once

#include "ui/toolkit/LabelUI.h"

// Window thread only; owned by its parent.
class CProgressUI : public CLabelUI {
public:
    CProgressUI();
    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;

    int GetValue() const { return m_nValue; }
    // Clamped to [min, max].
    void SetValue(int nValue);
    int GetMinValue() const { return m_nMin; }
    int GetMaxValue() const { return m_nMax; }
    void SetMinValue(int n);
    void SetMaxValue(int n);
    void SetForeImage(const std::wstring& s);

    bool SetAttribute(const std::wstring& sName, const std::wstring& sValue) override;
    // The value with its range.
    void GetAccessible(_tagAccessible& acc) const override;

protected:
    E_ACCROLE GetClassAccessibleRole() const override { return ACCROLE_PROGRESSBAR; }
    void PaintStatusImage(IUIRender& render) override;

    int m_nValue = 0;
    int m_nMin = 0;
    int m_nMax = 100;
    std::wstring m_sForeImage;
    DWORDCOLOR m_dwForeColor = 0xFF3C8CE6;
};
