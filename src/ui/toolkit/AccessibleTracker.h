// CAccessibleTracker: compares successive accessible trees of one window and
// turns the differences into the events a screen-reader bridge announces
// (nodes added and removed, names, states, focus, values, texts, pages).
// Plain data; no window-system type, so every bridge shares it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ui/toolkit/Accessible.h"

// A node's identity across trees: the control it describes and its role. A
// node without a control (a combo box's list) takes its nearest ancestor's
// control; the window's own node has none and no role.
struct _tagAccessibleKey {
    const CControlUI* pControl = nullptr;
    E_ACCROLE eRole = ACCROLE_NONE;
    bool operator<(const _tagAccessibleKey& o) const
    {
        return pControl != o.pControl ? pControl < o.pControl : eRole < o.eRole;
    }
    bool operator==(const _tagAccessibleKey& o) const { return pControl == o.pControl && eRole == o.eRole; }
    bool IsWindow() const { return pControl == nullptr && eRole == ACCROLE_NONE; }
};

enum E_ACCEVENT {
    ACCEVENT_ADDED,        // key appeared at iIndex of parent (its own new children are not listed)
    ACCEVENT_REMOVED,      // key left parent, where it was at iIndex (with all its children)
    ACCEVENT_NAME,         // the name changed
    ACCEVENT_DESCRIPTION,  // the description changed
    ACCEVENT_STATE,        // uState became bOn (focus included: off on the old node before on on the new)
    ACCEVENT_VALUE,        // the range value changed (at most once a second per node)
    ACCEVENT_TEXT,         // the text changed: nOldLength characters replaced by the new text
    ACCEVENT_CARET,        // the caret moved to iIndex
    ACCEVENT_ANNOUNCE,     // a page appeared: sText is what a screen reader should say
};

struct _tagAccessibleEvent {
    E_ACCEVENT eType = ACCEVENT_NAME;
    _tagAccessibleKey key;
    _tagAccessibleKey parent;  // ADDED, REMOVED
    int iIndex = -1;           // ADDED, REMOVED: place in the parent; CARET: new caret
    UINT uState = 0;           // STATE
    bool bOn = false;          // STATE
    int nOldLength = 0;        // TEXT
    std::wstring sText;        // ANNOUNCE
};

// One per window, used on the window thread.
class CAccessibleTracker {
public:
    // How long a progress value's change waits after the last one announced.
    static constexpr uint64_t kValueIntervalMs = 1000;

    // Takes the window's current tree and returns what changed since the last
    // one, in the order a bridge should announce it. The first tree only sets
    // the starting point. nowMs is a monotonic clock.
    std::vector<_tagAccessibleEvent> Update(_tagAccessibleNode tree, uint64_t nowMs);
    // The next Update repeats the focus on the focused node (the window got
    // the keyboard focus back, a dialog closed).
    void RepeatFocus() { m_bRepeatFocus = true; }
    // When a held-back value change is due (0: none); the bridge updates
    // again then, with the same tree if nothing else changed.
    uint64_t GetNextDue() const;

    bool HasTree() const { return m_bHasTree; }
    const _tagAccessibleNode& GetTree() const { return m_tree; }
    // The node of a key in the current tree, its parent's key and its place
    // there; null / false when the key is not in the tree.
    const _tagAccessibleNode* Find(const _tagAccessibleKey& key) const;
    bool FindParent(const _tagAccessibleKey& key, _tagAccessibleKey& parent, int& iIndex) const;
    // The key of a node of the current tree, given its parent's key.
    static _tagAccessibleKey KeyOf(const _tagAccessibleNode& node, const _tagAccessibleKey& parent);

private:
    struct TPlace {
        const _tagAccessibleNode* pNode = nullptr;
        _tagAccessibleKey parent;
        int iIndex = 0;
    };
    using TIndex = std::map<_tagAccessibleKey, TPlace>;
    struct TValueState {
        uint64_t nLastMs = 0;
        int nAnnounced = 0;
        bool bPending = false;
    };
    static void IndexTree(const _tagAccessibleNode& node, const _tagAccessibleKey& key, TIndex& index);
    void CompareNode(const _tagAccessibleKey& key, const _tagAccessible& before, const _tagAccessible& now,
                     std::vector<_tagAccessibleEvent>& out);
    void FlushValues(uint64_t nowMs, bool bAll, std::vector<_tagAccessibleEvent>& out);
    static std::wstring PageAnnouncement(const _tagAccessibleNode& page);

    _tagAccessibleNode m_tree;
    TIndex m_index;
    bool m_bHasTree = false;
    bool m_bRepeatFocus = false;
    std::map<_tagAccessibleKey, TValueState> m_mapValues;
};
