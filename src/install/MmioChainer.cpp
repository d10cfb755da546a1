// The chainer's creator: section, events and mutex under names of its own,
// view and record initialisation.
#include "install/MmioChainer.h"

#include "platform/SharedMemory.h"

namespace ChainerSample {

MmioChainer::MmioChainer(const std::wstring& sectionName, const std::wstring& eventName)
{
    Create(sectionName, eventName);
}

MmioChainer::~MmioChainer() { Close(); }

bool MmioChainer::Create(const std::wstring& sectionName, const std::wstring& eventName)
{
    Close();
    if (!m_section.Create(sectionName, kSectionSize)) return false;
    m_pView = m_section.GetView();
    m_nSize = m_section.GetSize();
    if (!InitSection(eventName)) {
        Close();
        return false;
    }
    m_strSectionName = sectionName;
    return true;
}

bool MmioChainer::CreateUnique(const std::wstring& sectionBase, const std::wstring& eventBase)
{
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const uint32_t serial = platform::NextObjectSerial();
        if (Create(platform::UniqueObjectName(sectionBase, serial),
                   platform::UniqueObjectName(eventBase, serial)))
            return true;
    }
    return false;
}

void MmioChainer::Close()
{
    m_pView = nullptr;
    m_nSize = 0;
    m_strSectionName.clear();
    // Each object removes its name only when it created it.
    m_eventSetup.Close();
    m_eventAnswer.Close();
    m_mutex.Close();
    m_section.Close();
}

}  // namespace ChainerSample
