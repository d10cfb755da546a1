// CW32UiaSource: the toolkit's accessible tree of one window turned into the
// plain UI Automation nodes of Win32UiaTypes.h; the toolkit-side half of the
// Win32 shell's UI Automation support (no system header).
#pragma once

#include <map>

#include "ui/toolkit/AccessibleTracker.h"
#include "ui/toolkit/WindowShell.h"
#include "ui/toolkit/win32/Win32UiaTypes.h"

// Owned by the window's shell; window thread only.
class CW32UiaSource : public IW32UiaSource {
public:
    explicit CW32UiaSource(IWindowShellSink* pSink) : m_pSink(pSink) {}

    void Refresh(std::vector<_tagW32UiaEvent>& vecEvents) override;
    void Invalidate() override { m_bDirty = true; }
    void RepeatFocus() override
    {
        m_tracker.RepeatFocus();
        m_bDirty = true;
    }
    const _tagW32UiaNode* Node(int iId) const override;
    bool Act(int iId, int iAction) override;
    bool SetText(int iId, const std::wstring& sText) override;

    // The id of a control's node in the current tree; -1 when it has none.
    int IdOf(const CControlUI* pControl) const;

private:
    int IdFor(const _tagAccessibleKey& key);
    void AddNode(const _tagAccessibleNode& node, const _tagAccessibleKey& key, int iParent);
    void AddEvent(const _tagAccessibleEvent& ev, std::vector<_tagW32UiaEvent>& vecEvents);

    IWindowShellSink* m_pSink;
    CAccessibleTracker m_tracker;
    bool m_bDirty = true;
    // Ids are handed out once per key: a control that leaves and comes back
    // is a new element, and a stale id finds nothing.
    std::map<_tagAccessibleKey, int> m_mapIds;
    int m_iNextId = 1;
    std::map<int, _tagW32UiaNode> m_mapNodes;
    std::map<int, _tagAccessibleKey> m_mapKeys;
};

// The node of one accessible description (no id, place or children):
// control type, patterns, properties and actions. Exposed for tests.
_tagW32UiaNode W32UiaNodeOf(const _tagAccessible& info);
