// CBaseImpiEx: the translated texts of a message dialog, on the paint manager
// its WindowImplBase part owns.
#pragma once

#include <string>
#include <vector>

#include "ui/toolkit/UIlib.h"

// A member base of a dialog; holds a reference to the dialog's own paint
// manager, so it lives exactly as long as the dialog. Window thread only.
class CBaseImpiEx {
public:
    explicit CBaseImpiEx(CPaintManagerUI& manager) : m_rPaintManager(manager) {}
    virtual ~CBaseImpiEx() = default;

    // Sets every registered control's text to the translation of its user data.
    void RefreshTexts();

protected:
    std::vector<std::wstring> m_vecTextControls;
    CPaintManagerUI& m_rPaintManager;
};
