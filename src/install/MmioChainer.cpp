// The chainer's creator: section, view and record initialisation.
#include "install/MmioChainer.h"

namespace ChainerSample {

MmioChainer::MmioChainer(const std::wstring& sectionName, const std::wstring& eventName)
{
    if (m_section.Create(sectionName, kSectionSize)) {
        m_pView = m_section.GetView();
        m_nSize = m_section.GetSize();
    }
    InitSection(eventName);
}

MmioChainer::~MmioChainer()
{
    m_pView = nullptr;
    m_nSize = 0;
    m_section.Close();
}

}  // namespace ChainerSample
