// COptionUI: selection state, groups and selected images.
#include "ui/toolkit/OptionUI.h"

#include <utility>
#include <vector>

#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/UIParse.h"

namespace {

// Clears the selection of every other option of the group in the tree. The
// options are found first: each change notifies listeners, which may change
// or delete the tree (and the window) before the next one.
void UnselectGroup(CControlUI* pRoot, const std::wstring& sGroup, COptionUI* pKeep)
{
    if (pRoot == nullptr) return;
    std::vector<std::pair<COptionUI*, std::weak_ptr<void>>> others;
    pRoot->FindControlIf([&](CControlUI* c) {
        auto* opt = dynamic_cast<COptionUI*>(c);
        if (opt != nullptr && opt != pKeep && opt->GetGroup() == sGroup && opt->IsSelected())
            others.emplace_back(opt, opt->GetLifetime());
        return false;
    });
    for (auto& other : others)
        if (!other.second.expired()) other.first->Selected(false);
}

}  // namespace

std::wstring COptionUI::GetClass() const { return L"OptionUI"; }

CControlUI* COptionUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"Option") return this;
    return CButtonUI::GetInterface(sName);
}

void COptionUI::Selected(bool bSelected, bool bTriggerEvent)
{
    if (m_bSelected == bSelected) return;
    m_bSelected = bSelected;
    if (bSelected && !m_sGroupName.empty() && m_pManager != nullptr) {
        std::weak_ptr<void> alive = GetLifetime();
        UnselectGroup(m_pManager->GetRoot(), m_sGroupName, this);
        if (alive.expired()) return;
    }
    Invalidate();
    if (bTriggerEvent && m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
}

bool COptionUI::Activate()
{
    // The click goes out while the old state is still readable; its listener
    // may delete this control (closing the window), and then nothing changes.
    std::weak_ptr<void> alive = GetLifetime();
    if (!CButtonUI::Activate()) return false;
    if (alive.expired()) return true;
    if (!m_sGroupName.empty())
        Selected(true);
    else
        Selected(!m_bSelected);
    return true;
}

bool COptionUI::SetAttribute(const std::wstring& sName, const std::wstring& sValue)
{
    if (sName == L"selected") {
        bool b = false;
        if (!ParseBool(sValue, b)) return false;
        Selected(b, false);
    } else if (sName == L"group") {
        SetGroup(sValue);
    } else if (sName == L"selectedimage") {
        m_sSelectedImage = sValue;
    } else if (sName == L"selectedhotimage") {
        m_sSelectedHotImage = sValue;
    } else if (sName == L"selectedtextcolor" || sName == L"selectedbkcolor") {
        DWORDCOLOR c = 0;
        if (!ParseColor(sValue, c)) return false;
        if (sName == L"selectedtextcolor")
            m_dwSelectedTextColor = c;
        else
            m_dwSelectedBkColor = c;
    } else {
        return CButtonUI::SetAttribute(sName, sValue);
    }
    return true;
}

void COptionUI::PaintStatusImage(IUIRender& render)
{
    if (m_bSelected) {
        if ((m_dwSelectedBkColor >> 24) != 0) render.FillRect(m_rcItem, m_dwSelectedBkColor);
        if ((m_uButtonState & UISTATE_HOT) && !m_sSelectedHotImage.empty() &&
            DrawImage(render, m_sSelectedHotImage, m_rcItem))
            return;
        if (!m_sSelectedImage.empty() && DrawImage(render, m_sSelectedImage, m_rcItem)) return;
    }
    CButtonUI::PaintStatusImage(render);
}

void COptionUI::PaintText(IUIRender& render)
{
    if (m_bSelected && m_dwSelectedTextColor != 0 && IsEnabled()) {
        PaintTextIn(render, GetText(), m_dwSelectedTextColor);
        return;
    }
    CButtonUI::PaintText(render);
}

void COptionUI::GetAccessible(_tagAccessible& acc) const
{
    CButtonUI::GetAccessible(acc);
    acc.uStates |= ACCSTATE_CHECKABLE;
    if (m_bSelected) acc.uStates |= ACCSTATE_CHECKED;
    acc.vecActions = {m_sGroupName.empty() ? ACCACTION_TOGGLE : ACCACTION_PRESS};
}

bool COptionUI::DoAccessibleAction(E_ACCACTION eAction)
{
    const E_ACCACTION own = m_sGroupName.empty() ? ACCACTION_TOGGLE : ACCACTION_PRESS;
    if (eAction == ACCACTION_FOCUS) return CButtonUI::DoAccessibleAction(eAction);
    if (eAction != own) return false;
    // The click path: "click", then the new state and "selectchanged".
    return CanDoAccessibleAction() && Activate();
}
