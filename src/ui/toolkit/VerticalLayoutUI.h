// CVerticalLayoutUI: a container that stacks its items from top to bottom.
#pragma once

#include "ui/toolkit/ContainerUI.h"

// Items with a fixed height keep it; the others share the height left over.
// Window thread only; owned by its parent.
class CVerticalLayoutUI : public CContainerUI {
public:
    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;
    void SetPos(RECT rc) override;
};
