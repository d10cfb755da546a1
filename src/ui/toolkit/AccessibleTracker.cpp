// CAccessibleTracker: indexing of trees by key, the comparison of two trees,
// held-back value changes and the text a newly shown page announces.
#include "ui/toolkit/AccessibleTracker.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// States whose changes are announced one by one; the focus is announced on
// its own (off on the old node, then on on the new one).
constexpr UINT kTrackedStates = ACCSTATE_ENABLED | ACCSTATE_VISIBLE | ACCSTATE_SHOWING | ACCSTATE_FOCUSABLE |
                                ACCSTATE_CHECKED | ACCSTATE_SELECTED | ACCSTATE_EXPANDED | ACCSTATE_DEFAULT |
                                ACCSTATE_MODAL | ACCSTATE_EDITABLE | ACCSTATE_READONLY;

_tagAccessibleEvent MakeEvent(E_ACCEVENT eType, const _tagAccessibleKey& key)
{
    _tagAccessibleEvent ev;
    ev.eType = eType;
    ev.key = key;
    return ev;
}

_tagAccessibleEvent StateEvent(const _tagAccessibleKey& key, UINT uState, bool bOn)
{
    _tagAccessibleEvent ev = MakeEvent(ACCEVENT_STATE, key);
    ev.uState = uState;
    ev.bOn = bOn;
    return ev;
}

// The nodes of a branch with a role, depth first (the branch's top included).
void CollectRole(const _tagAccessibleNode& node, E_ACCROLE eRole, std::vector<const _tagAccessibleNode*>& out)
{
    if (node.info.eRole == eRole) out.push_back(&node);
    for (const _tagAccessibleNode& child : node.vecChildren) CollectRole(child, eRole, out);
}

}  // namespace

_tagAccessibleKey CAccessibleTracker::KeyOf(const _tagAccessibleNode& node, const _tagAccessibleKey& parent)
{
    _tagAccessibleKey key;
    key.pControl = node.info.pControl != nullptr ? node.info.pControl : parent.pControl;
    key.eRole = node.info.eRole;
    return key;
}

void CAccessibleTracker::IndexTree(const _tagAccessibleNode& node, const _tagAccessibleKey& key,
                                   TIndex& index)
{
    for (size_t i = 0; i < node.vecChildren.size(); ++i) {
        const _tagAccessibleNode& child = node.vecChildren[i];
        const _tagAccessibleKey childKey = KeyOf(child, key);
        // A key met twice (two list-less parts of one control) keeps its
        // first place; the second node cannot be told apart.
        if (!index.emplace(childKey, TPlace{&child, key, static_cast<int>(i)}).second) continue;
        IndexTree(child, childKey, index);
    }
}

const _tagAccessibleNode* CAccessibleTracker::Find(const _tagAccessibleKey& key) const
{
    if (!m_bHasTree) return nullptr;
    if (key.IsWindow()) return &m_tree;
    auto it = m_index.find(key);
    return it != m_index.end() ? it->second.pNode : nullptr;
}

bool CAccessibleTracker::FindParent(const _tagAccessibleKey& key, _tagAccessibleKey& parent,
                                    int& iIndex) const
{
    auto it = m_index.find(key);
    if (it == m_index.end()) return false;
    parent = it->second.parent;
    iIndex = it->second.iIndex;
    return true;
}

uint64_t CAccessibleTracker::GetNextDue() const
{
    uint64_t due = 0;
    for (const auto& entry : m_mapValues) {
        if (!entry.second.bPending) continue;
        const uint64_t at = entry.second.nLastMs + kValueIntervalMs;
        if (due == 0 || at < due) due = at;
    }
    return due;
}

std::wstring CAccessibleTracker::PageAnnouncement(const _tagAccessibleNode& page)
{
    std::wstring text = page.info.sName;
    // The page's name, then its texts in reading order (its title label
    // usually gives the name and is not said twice).
    std::vector<const _tagAccessibleNode*> labels;
    for (const _tagAccessibleNode& child : page.vecChildren) CollectRole(child, ACCROLE_LABEL, labels);
    for (const _tagAccessibleNode* label : labels) {
        if (label->info.sName.empty() || label->info.sName == page.info.sName) continue;
        if (!text.empty()) text += L' ';
        text += label->info.sName;
    }
    return text;
}

void CAccessibleTracker::CompareNode(const _tagAccessibleKey& key, const _tagAccessible& before,
                                     const _tagAccessible& now, std::vector<_tagAccessibleEvent>& out)
{
    if (before.sName != now.sName) out.push_back(MakeEvent(ACCEVENT_NAME, key));
    if (before.sDescription != now.sDescription) out.push_back(MakeEvent(ACCEVENT_DESCRIPTION, key));
    const UINT changed = (before.uStates ^ now.uStates) & kTrackedStates;
    for (UINT bit = 1; bit != 0 && bit <= changed; bit <<= 1)
        if (changed & bit) out.push_back(StateEvent(key, bit, (now.uStates & bit) != 0));
    if (now.bHasText && before.sText != now.sText) {
        _tagAccessibleEvent ev = MakeEvent(ACCEVENT_TEXT, key);
        ev.nOldLength = static_cast<int>(before.sText.size());
        out.push_back(std::move(ev));
    }
    if (now.iCaret >= 0 && before.iCaret != now.iCaret) {
        _tagAccessibleEvent ev = MakeEvent(ACCEVENT_CARET, key);
        ev.iIndex = now.iCaret;
        out.push_back(std::move(ev));
    }
    // Said by FlushValues once the last value said is a second old, so
    // that a fast bar does not flood the listener.
    if (now.bHasValue && before.nValue != now.nValue) {
        TValueState& value = m_mapValues[key];
        value.bPending = value.nAnnounced != now.nValue;
    }
}

void CAccessibleTracker::FlushValues(uint64_t nowMs, bool bAll, std::vector<_tagAccessibleEvent>& out)
{
    for (auto it = m_mapValues.begin(); it != m_mapValues.end();) {
        const _tagAccessibleNode* node = Find(it->first);
        if (node == nullptr || !node->info.bHasValue) {
            it = m_mapValues.erase(it);
            continue;
        }
        TValueState& value = it->second;
        if (value.bPending && (bAll || nowMs >= value.nLastMs + kValueIntervalMs)) {
            value.bPending = false;
            value.nLastMs = nowMs;
            if (value.nAnnounced != node->info.nValue) {
                value.nAnnounced = node->info.nValue;
                out.push_back(MakeEvent(ACCEVENT_VALUE, it->first));
            }
        }
        ++it;
    }
}

std::vector<_tagAccessibleEvent> CAccessibleTracker::Update(_tagAccessibleNode tree, uint64_t nowMs)
{
    std::vector<_tagAccessibleEvent> out;
    TIndex index;
    IndexTree(tree, _tagAccessibleKey{}, index);
    auto focusOf = [](const TIndex& idx, _tagAccessibleKey& key) {
        for (const auto& entry : idx)
            if (entry.second.pNode->info.uStates & ACCSTATE_FOCUSED) {
                key = entry.first;
                return true;
            }
        return false;
    };
    _tagAccessibleKey oldFocus, newFocus;
    const bool hadFocus = m_bHasTree && focusOf(m_index, oldFocus);
    const bool hasFocus = focusOf(index, newFocus);
    std::vector<const _tagAccessibleNode*> newPages;

    if (m_bHasTree) {
        // Removed nodes: the topmost of each removed branch, in old order.
        for (const auto& entry : m_index) {
            const TPlace& place = entry.second;
            if (index.count(entry.first) != 0) continue;
            if (!place.parent.IsWindow() && index.count(place.parent) == 0) continue;
            _tagAccessibleEvent ev = MakeEvent(ACCEVENT_REMOVED, entry.first);
            ev.parent = place.parent;
            ev.iIndex = place.iIndex;
            out.push_back(std::move(ev));
        }
        // The later places first, so that each index holds when a listener
        // applies the removals one by one.
        std::stable_sort(
            out.begin(), out.end(),
            [](const _tagAccessibleEvent& a, const _tagAccessibleEvent& b) { return a.iIndex > b.iIndex; });
        // Added nodes: the topmost of each new branch, in layout order; a
        // page (panel) anywhere in a new branch is announced.
        std::function<void(const _tagAccessibleNode&, const _tagAccessibleKey&)> walk =
            [&](const _tagAccessibleNode& node, const _tagAccessibleKey& key) {
                for (size_t i = 0; i < node.vecChildren.size(); ++i) {
                    const _tagAccessibleNode& child = node.vecChildren[i];
                    const _tagAccessibleKey childKey = KeyOf(child, key);
                    auto placeIt = index.find(childKey);
                    if (placeIt == index.end() || placeIt->second.pNode != &child) continue;
                    if (m_index.count(childKey) != 0) {
                        walk(child, childKey);
                        continue;
                    }
                    _tagAccessibleEvent ev = MakeEvent(ACCEVENT_ADDED, childKey);
                    ev.parent = key;
                    ev.iIndex = static_cast<int>(i);
                    out.push_back(std::move(ev));
                    CollectRole(child, ACCROLE_PANEL, newPages);
                }
            };
        walk(tree, _tagAccessibleKey{});

        CompareNode(_tagAccessibleKey{}, m_tree.info, tree.info, out);
        for (const auto& entry : index) {
            auto old = m_index.find(entry.first);
            if (old != m_index.end())
                CompareNode(entry.first, old->second.pNode->info, entry.second.pNode->info, out);
        }
        if (!hadFocus || !hasFocus || !(oldFocus == newFocus)) {
            if (hadFocus && index.count(oldFocus) != 0)
                out.push_back(StateEvent(oldFocus, ACCSTATE_FOCUSED, false));
            if (hasFocus) out.push_back(StateEvent(newFocus, ACCSTATE_FOCUSED, true));
        } else if (m_bRepeatFocus) {
            out.push_back(StateEvent(newFocus, ACCSTATE_FOCUSED, true));
        }
    } else {
        for (const auto& entry : index)
            if (entry.second.pNode->info.bHasValue)
                m_mapValues[entry.first].nAnnounced = entry.second.pNode->info.nValue;
    }
    m_bRepeatFocus = false;
    for (const _tagAccessibleNode* page : newPages) {
        _tagAccessibleEvent ev = MakeEvent(ACCEVENT_ANNOUNCE, KeyOf(*page, _tagAccessibleKey{}));
        ev.sText = PageAnnouncement(*page);
        out.push_back(std::move(ev));
    }

    m_tree = std::move(tree);
    m_index.clear();
    IndexTree(m_tree, _tagAccessibleKey{}, m_index);
    m_bHasTree = true;
    // A new page shows its progress as it is now; otherwise held-back
    // changes go out once their second has passed.
    FlushValues(nowMs, !newPages.empty(), out);
    return out;
}
