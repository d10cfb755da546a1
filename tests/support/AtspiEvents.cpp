// Registration of one libatspi listener for several event types and the
// records it keeps of them.
#include "support/AtspiEvents.h"

#include <atspi/atspi.h>

#include <sstream>

#include "support/AtspiObject.h"

std::vector<std::string> CAtspiEventRecorder::DefaultTypes()
{
    return {"object:state-changed:focused",
            "object:state-changed:showing",
            "object:state-changed:checked",
            "object:property-change:accessible-name",
            "object:property-change:accessible-value",
            "object:value-changed",
            "object:children-changed",
            "window:activate"};
}

CAtspiEventRecorder::CAtspiEventRecorder(const std::vector<std::string>& types)
{
    m_pListener = atspi_event_listener_new(&CAtspiEventRecorder::OnEvent, this, nullptr);
    for (const std::string& type : types) {
        GError* err = nullptr;
        if (atspi_event_listener_register(m_pListener, type.c_str(), &err)) {
            m_vecTypes.push_back(type);
        } else if (m_strError.empty()) {
            m_strError = "cannot listen to " + type + ": " + (err != nullptr ? err->message : "");
        }
        g_clear_error(&err);
    }
}

CAtspiEventRecorder::~CAtspiEventRecorder()
{
    for (const std::string& type : m_vecTypes)
        atspi_event_listener_deregister(m_pListener, type.c_str(), nullptr);
    g_object_unref(m_pListener);
}

void CAtspiEventRecorder::OnEvent(AtspiEvent* pEvent, void* pSelf)
{
    auto* self = static_cast<CAtspiEventRecorder*>(pSelf);
    _tagAtspiEventRecord record;
    record.strType = pEvent->type != nullptr ? pEvent->type : "";
    record.nDetail1 = pEvent->detail1;
    if (pEvent->source != nullptr) {
        // The reads are calls to the program, answered inside this callback;
        // a source that has gone since leaves role and name empty.
        const CAtspiObject source(static_cast<AtspiAccessible*>(g_object_ref(pEvent->source)));
        record.strRole = source.Role();
        record.strName = source.Name();
    }
    // Appended after the reads: a nested event delivered meanwhile is
    // recorded first, and no reference into the vector is held across them.
    self->m_vecRecords.push_back(record);
    g_boxed_free(ATSPI_TYPE_EVENT, pEvent);
}

int CAtspiEventRecorder::Count(const std::string& type, const std::string& name,
                               std::optional<int> detail1) const
{
    int count = 0;
    for (const _tagAtspiEventRecord& record : m_vecRecords) {
        // "object:children-changed" also counts its ":add" and ":remove".
        const bool typeMatches = record.strType == type || record.strType.rfind(type + ":", 0) == 0;
        if (!typeMatches || (!name.empty() && record.strName != name)) continue;
        if (detail1 && record.nDetail1 != *detail1) continue;
        ++count;
    }
    return count;
}

std::string CAtspiEventRecorder::Dump() const
{
    std::ostringstream out;
    for (const _tagAtspiEventRecord& record : m_vecRecords)
        out << record.strType << ' ' << record.strRole << " \"" << record.strName << "\" " << record.nDetail1
            << '\n';
    return out.str();
}
