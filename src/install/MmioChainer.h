// ChainerSample::MmioChainer: creates the chainer section and its objects
// under names that no one else holds.
#pragma once

#include <string>

#include "install/MmioChainerBase.h"

namespace ChainerSample {

// Creates the section, both events and the mutex, maps the section and
// initialises the record. A name that exists already is never taken over
// nor removed. The objects are the owner's: Close and the destructor remove
// them (and only them). Same threading as the base.
class MmioChainer : public MmioChainerBase {
public:
    MmioChainer() = default;
    // Create(sectionName, eventName); the outcome shows in the readers'
    // fallbacks.
    MmioChainer(const std::wstring& sectionName, const std::wstring& eventName);
    ~MmioChainer() override;

    // How many names CreateUnique tries before it gives up.
    static constexpr int kMaxNameAttempts = 16;

    // The objects under exactly these names. False, with nothing left
    // created, when any of the names exists already or an object cannot be
    // made.
    bool Create(const std::wstring& sectionName, const std::wstring& eventName);
    // The objects under names unique to this process ("<base>_<uid>_<pid>_<n>"
    // with the same n for the section and the event); on a collision the next
    // n is tried, at most kMaxNameAttempts times. False when none could be made.
    bool CreateUnique(const std::wstring& sectionBase, const std::wstring& eventBase);
    // Removes the objects this chainer created; the view goes with them.
    void Close();

    // The section's name after a successful Create; empty otherwise.
    const std::wstring& GetSectionName() const { return m_strSectionName; }

private:
    std::wstring m_strSectionName;
};

}  // namespace ChainerSample
