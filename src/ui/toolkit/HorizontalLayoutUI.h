// CHorizontalLayoutUI: a container that lines its items up from left to right.
#pragma once

#include "ui/toolkit/ContainerUI.h"

// Items with a fixed width keep it; the others share the width left over.
// Window thread only; owned by its parent.
class CHorizontalLayoutUI : public CContainerUI {
public:
    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;
    void SetPos(RECT rc) override;
};
