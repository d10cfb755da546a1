// Tests of the single-instance lock against a real second process: the
// holder's note, release when the holder ends, and an object of another
// owner under the name.
#include <gtest/gtest.h>

#include "platform/SingleInstance.h"

// The system headers need windows.h (SystemHeaders.h) before them.
// clang-format off
#include "Win32TestHelpers.h"
#include <aclapi.h>
#include <sddl.h>
// clang-format on

using namespace platform;
using namespace win32_test;

namespace {

// A name of this run only, so that runs side by side never meet.
std::wstring UniqueName(const wchar_t* base)
{
    return std::wstring(base) + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(::GetTickCount64());
}

TEST(SingleInstanceTest, SecondProcessReadsTheNoteUntilTheHolderEnds)
{
    CTempFolder dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::wstring name = UniqueName(L"TarnwickApp");
    CProcess holder;
    ASSERT_TRUE(StartPeer(holder, {L"lock", name, L"finishing", dir.File(L"holder.out")}));
    ASSERT_EQ(WaitForText(dir.File(L"holder.out")), "locked");

    {
        CSingleInstanceLock second;
        std::string note = "unread";
        EXPECT_TRUE(second.IsHeldElsewhere(name, &note));
        EXPECT_EQ(note, "finishing");
        EXPECT_FALSE(second.Holds());
        EXPECT_FALSE(second.SetNote("mine"));
        // Another name is free.
        CSingleInstanceLock other;
        EXPECT_FALSE(other.IsHeldElsewhere(name + L"-other"));
        EXPECT_TRUE(other.Holds());
    }
    // A third process sees the holder too.
    CProcess probe;
    ASSERT_TRUE(StartPeer(probe, {L"lock", name, L"-", dir.File(L"probe.out")}));
    ASSERT_TRUE(probe.Wait(20000));
    EXPECT_EQ(probe.GetExitCode(), 3);
    EXPECT_EQ(ReadBytes(dir.File(L"probe.out")), "held:finishing");

    // Ended at once, as by a crash: the system drops the section with it.
    ASSERT_TRUE(KillNow(holder));
    ASSERT_TRUE(holder.Wait(20000));
    CSingleInstanceLock after;
    std::string note = "unread";
    EXPECT_FALSE(after.IsHeldElsewhere(name, &note));
    EXPECT_TRUE(after.Holds());
    EXPECT_FALSE(after.IsHeldElsewhere(name));  // asking again: still ours
    // The new holder starts without the old note.
    CSingleInstanceLock later;
    EXPECT_TRUE(later.IsHeldElsewhere(name, &note));
    EXPECT_EQ(note, "");
}

TEST(SingleInstanceTest, NotesReplaceEachOtherAndTheLockGoesWithItsObject)
{
    const std::wstring name = UniqueName(L"TarnwickNote");
    std::string note;
    {
        CSingleInstanceLock holder;
        ASSERT_FALSE(holder.IsHeldElsewhere(name));
        ASSERT_TRUE(holder.Holds());
        CSingleInstanceLock later;
        EXPECT_TRUE(holder.SetNote("finishing"));
        EXPECT_TRUE(later.IsHeldElsewhere(name, &note));
        EXPECT_EQ(note, "finishing");
        // A shorter note replaces the whole of the longer one.
        EXPECT_TRUE(holder.SetNote("ok"));
        EXPECT_TRUE(later.IsHeldElsewhere(name, &note));
        EXPECT_EQ(note, "ok");
        const std::string longest(CSingleInstanceLock::kMaxNote, 'n');
        EXPECT_TRUE(holder.SetNote(longest));
        EXPECT_TRUE(later.IsHeldElsewhere(name, &note));
        EXPECT_EQ(note, longest);
        EXPECT_FALSE(holder.SetNote(std::string(CSingleInstanceLock::kMaxNote + 1, 'x')));
    }
    // The holder's object went with it: the name is free again.
    CSingleInstanceLock next;
    EXPECT_FALSE(next.IsHeldElsewhere(name));
    EXPECT_TRUE(next.Holds());
}

TEST(SingleInstanceTest, UnusableNamesRunWithoutTheLock)
{
    for (const std::wstring& name :
         {std::wstring(), std::wstring(L"a\\b"), std::wstring(L"a/b"), std::wstring(L"a\0b", 3)}) {
        CSingleInstanceLock lock;
        EXPECT_FALSE(lock.IsHeldElsewhere(name));
        EXPECT_FALSE(lock.Holds());
    }
}

// An object made under the name by another owner neither stops this copy
// nor lets two copies of ours run: they meet under the second name.
TEST(SingleInstanceTest, AnotherOwnersObjectIsNotHonoured)
{
    const std::wstring name = UniqueName(L"TarnwickForeign");
    // A section owned by LocalSystem, open to everyone, under the plain name.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:SYD:(A;;GA;;;WD)", SDDL_REVISION_1,
                                                                       &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    HANDLE foreign = ::CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 4096,
                                          (L"Local\\" + name).c_str());
    const DWORD error = ::GetLastError();
    ::LocalFree(descriptor);
    if (foreign == nullptr) {
        GTEST_SKIP() << "this system does not let the test make an object owned by another account (error "
                     << error << ")";
    }
    // The system may have given it another owner than the one asked for.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR actual = nullptr;
    wchar_t* ownerText = nullptr;
    const bool known = ::GetSecurityInfo(foreign, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                         nullptr, nullptr, nullptr, &actual) == ERROR_SUCCESS &&
                       owner != nullptr && ::ConvertSidToStringSidW(owner, &ownerText);
    const std::wstring ownerSid = known ? ownerText : L"";
    if (ownerText != nullptr) ::LocalFree(ownerText);
    if (actual != nullptr) ::LocalFree(actual);
    if (ownerSid != L"S-1-5-18") {
        ::CloseHandle(foreign);
        GTEST_SKIP() << "the system did not keep the foreign owner asked for (owner: "
                     << platform::detail::ToNative(ownerSid) << ")";
    }
    CSingleInstanceLock first;
    EXPECT_FALSE(first.IsHeldElsewhere(name));
    EXPECT_TRUE(first.Holds());
    ASSERT_TRUE(first.SetNote("first"));
    CSingleInstanceLock second;
    std::string note;
    EXPECT_TRUE(second.IsHeldElsewhere(name, &note));
    EXPECT_EQ(note, "first");
    ::CloseHandle(foreign);
}

}  // namespace
