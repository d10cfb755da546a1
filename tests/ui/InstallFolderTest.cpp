// The folder rules of the main window: the default product folder, the
// picker's result and the check of a typed folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/TextHelpers.h"
#include "support/TempDir.h"
#include "ui/InstallFolder.h"

namespace {

const std::wstring kProduct = L"/Vantrel Reclaimix";

TEST(InstallFolder, DefaultFolderRule)
{
    struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"/opt", L"/opt/Vantrel Reclaimix"},
        {L"/opt/", L"/opt/Vantrel Reclaimix"},
        {L"/opt///", L"/opt/Vantrel Reclaimix"},
        {L"/opt/Vantrel Reclaimix", L"/opt/Vantrel Reclaimix"},
        {L"/opt/Vantrel Reclaimix/", L"/opt/Vantrel Reclaimix"},
        {L"/opt/Vantrel Reclaimix2", L"/opt/Vantrel Reclaimix2/Vantrel Reclaimix"},
        {L"/opt/vantrel reclaimix", L"/opt/vantrel reclaimix/Vantrel Reclaimix"},
        {L"/", L"/Vantrel Reclaimix"},
        {L"//", L"/Vantrel Reclaimix"},
    };
    for (const auto& c : cases) EXPECT_EQ(ApplyDefaultFolderRule(c.in, kProduct), c.out) << WideToUtf8(c.in);
}

TEST(InstallFolder, PickerResult)
{
    struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"/home/u", L"/home/u/Vantrel Reclaimix"},
        {L"/home/u/", L"/home/u/Vantrel Reclaimix"},
        {L"/home/u/Vantrel Reclaimix", L"/home/u/Vantrel Reclaimix"},
        {L"/", L"/Vantrel Reclaimix"},
    };
    for (const auto& c : cases) EXPECT_EQ(FolderFromPicker(c.in, kProduct), c.out) << WideToUtf8(c.in);
}

class TypedFolder : public testing::Test {
protected:
    std::wstring Dir(const std::string& sub) { return Utf8ToWide(m_dir.File(sub)); }
    CTempDir m_dir;
};

TEST_F(TypedFolder, ReplacedOrKept)
{
    const std::wstring context = Dir("context");
    const std::wstring fromContext = context + kProduct;
    const std::wstring longPath = Dir("") + std::wstring(300, L'a');
    struct {
        std::wstring typed;
        std::wstring expected;
        const char* why;
    } cases[] = {
        {L"", fromContext, "empty"},
        {L" \t\r\n\f\v", fromContext, "only white space: too short"},
        {L"a", fromContext, "relative, one character"},
        {L"ab", fromContext, "relative, two characters"},
        {L"apps/tools", fromContext, "relative"},
        {L"~/apps", fromContext, "no shell expansion: relative"},
        {longPath, fromContext, "too long"},
        {L"/proc/self/no/such", fromContext, "cannot be created"},
        {Dir("apps"), Dir("apps") + kProduct, "a parent folder gets the product folder"},
        {Dir("apps/"), Dir("apps") + kProduct, "trailing separator"},
        {Dir("own") + kProduct, Dir("own") + kProduct, "already the product folder"},
        {L"  \t" + Dir("spaced") + L" \n", Dir("spaced") + kProduct, "surrounding white space"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValidateInstallFolder(c.typed, context, kProduct), c.expected) << c.why;
        struct stat st;
        EXPECT_EQ(::stat(WideToUtf8(c.expected).c_str(), &st), 0) << c.why << ": the folder was created";
    }
}

TEST_F(TypedFolder, LengthLimitsOfADrivePath)
{
    const std::wstring context = Dir("context");
    // 258 characters is the longest a native path may be (260 for a drive
    // path): it is accepted, but has no room for the product folder, so no
    // folder results. One character more and the context folder is used.
    std::wstring longest = Dir("") + L"x";
    longest += std::wstring(258 - longest.size(), L'y');
    EXPECT_EQ(ValidateInstallFolder(longest, context, kProduct), L"");
    EXPECT_EQ(ValidateInstallFolder(longest + L"z", context, kProduct), context + kProduct);
}

TEST_F(TypedFolder, NothingWhenEvenTheContextFolderCannotBeCreated)
{
    EXPECT_EQ(ValidateInstallFolder(L"relative", L"/proc/self/none", kProduct), L"");
    EXPECT_EQ(ValidateInstallFolder(L"/proc/self/none", L"/proc/self/none2", kProduct), L"");
}

}  // namespace
