// The registry store's test bed on each system: a private store for one test
// (hive files in a temp folder on Linux, redirected keys on Windows) and looks
// into where the store really put what the shared tests wrote. Built from
// posix/ or win32/.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Registry.h"

namespace platform_test {

// The key and the string of the round trip, whose stored form each system
// checks in its own way.
const std::wstring kRoundTripKey = L"Software\\Vantrel\\App";
const std::wstring kTrickyText = L"C:\\Program \"Files\"\nline two \u00e9\u4e2d\U0001F600";

class CRegistryTestBed {
public:
    CRegistryTestBed();
    ~CRegistryTestBed();
    CRegistryTestBed(const CRegistryTestBed&) = delete;
    CRegistryTestBed& operator=(const CRegistryTestBed&) = delete;

    // False when the private store could not be set up.
    bool IsReady() const;

    // A program's path as this system writes it, for value names that are
    // paths (the compatibility flags key).
    static std::wstring ProgramPath();

    // After the round trip (kRoundTripKey: Path = kTrickyText, Count = 7
    // first written as "Count", "" = "default"): stored as written, and the
    // machine's hive untouched.
    void ExpectRoundTripStored() const;
    // `key` written with InstallLocation `x86` through the 32-bit view and
    // `x64` through the 64-bit one: the 32-bit value in the Wow6432Node
    // subtree (`wowKey`), the 64-bit one at the plain path.
    void ExpectViewsStoredApart(const std::wstring& key, const std::wstring& wowKey, const std::wstring& x86,
                                const std::wstring& x64) const;
    // Nothing of the current user's hive has been written yet.
    void ExpectUserHiveUntouched() const;

private:
    struct _tagState;
    std::unique_ptr<_tagState> m_pState;
};

// Every value p<id>_<i> = i (id below `writers`, i below `values`) that
// concurrent writers put under HKCU\Software\Race is there.
inline void ExpectAllRaceValues(int writers, int values)
{
    for (int id = 0; id < writers; ++id) {
        for (int i = 0; i < values; ++i) {
            uint32_t number = 0xFFFFFFFF;
            const std::wstring name = L"p" + std::to_wstring(id) + L"_" + std::to_wstring(i);
            ASSERT_TRUE(platform::CRegistryStore::QueryDword(platform::E_HIVE::CurrentUser, L"Software\\Race", name,
                                                             number, platform::KEY_READ))
                << "lost value p" << id << "_" << i;
            EXPECT_EQ(number, static_cast<uint32_t>(i));
        }
    }
}

}  // namespace platform_test
