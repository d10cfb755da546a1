// CTextUI: a label whose text wraps over several lines.
#pragma once

#include "ui/toolkit/LabelUI.h"

// Window thread only; owned by its parent.
class CTextUI : public CLabelUI {
public:
    CTextUI();
    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;
};
