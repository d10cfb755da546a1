// A recorder of accessibility events (focus, showing, name and value
// changes, children, window activation) for tests that check what a window
// announces, not only what its tree holds afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct _AtspiEvent;
struct _AtspiEventListener;

// One event as recorded: its type ("object:state-changed:focused"), the role
// and name its source had when the event arrived, and detail1 (1 when a
// state was set, 0 when cleared; the index for children-changed).
struct _tagAtspiEventRecord {
    std::string strType;
    std::string strRole;
    std::string strName;
    int nDetail1 = 0;
};

// Registers for event types while it lives; needs a connected CAtspiClient
// that outlives it. Events arrive on the thread that iterates GLib's default
// main context (the test thread, in CAtspiClient::WaitFor or Pump) and are
// appended there, so reading the records between waits needs no lock.
// Programs learn of a new listener through the registry asynchronously:
// register before starting the program, or allow a moment before the first
// event that must be seen.
class CAtspiEventRecorder {
public:
    // The types the installer's windows announce.
    static std::vector<std::string> DefaultTypes();

    explicit CAtspiEventRecorder(const std::vector<std::string>& types = DefaultTypes());
    ~CAtspiEventRecorder();
    CAtspiEventRecorder(const CAtspiEventRecorder&) = delete;
    CAtspiEventRecorder& operator=(const CAtspiEventRecorder&) = delete;

    // False when a type could not be registered; Error() names it.
    bool IsListening() const { return m_strError.empty(); }
    const std::string& Error() const { return m_strError; }

    const std::vector<_tagAtspiEventRecord>& Records() const { return m_vecRecords; }
    void Clear() { m_vecRecords.clear(); }
    // Records of this type or its subtypes ("object:children-changed" counts
    // ":add" and ":remove") from a source of this name (and detail1, when
    // given); an empty name matches every source.
    int Count(const std::string& type, const std::string& name,
              std::optional<int> detail1 = std::nullopt) const;
    // The records as lines "type role \"name\" detail1", for failure messages.
    std::string Dump() const;

private:
    static void OnEvent(_AtspiEvent* pEvent, void* pSelf);

    _AtspiEventListener* m_pListener = nullptr;
    std::vector<std::string> m_vecTypes;
    std::vector<_tagAtspiEventRecord> m_vecRecords;
    std::string m_strError;
};
