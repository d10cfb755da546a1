// CListLabelElementUI: one text item of a combo box's list.
#pragma once

#include "ui/toolkit/LabelUI.h"

// Owned by its combo box. Window thread only.
class CListLabelElementUI : public CLabelUI {
public:
    CListLabelElementUI();
    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;
};
