// The folder rules of the main window: the default product folder, the
// picker's result, the check of a typed folder and why a folder is refused.
// The tables are written with '/' and run with the system's separator.
#include <gtest/gtest.h>

#include <string>

#include "core/TextHelpers.h"
#include "platform/PathSeparator.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "ui/InstallFolder.h"

namespace {

// The product folder's name behind a separator, so appending it to a parent gives parent,
// separator, product folder.
const std::wstring kProduct = WithSystemSeparators(std::wstring(L"/Vantrel Reclaimix"));
// Turns a path written with '/' into the system's separators, as the tables are written that way.
std::wstring Sys(const wchar_t* path) { return WithSystemSeparators(std::wstring(path)); }

// Trailing separators are dropped and the product folder appended unless the last component
// already equals it exactly: a different case or a suffix such as "2" still gets it appended, and
// the root, written with one or two separators, gives a single separator before the product
// folder.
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
    for (const auto& c : cases)
        EXPECT_EQ(ApplyDefaultFolderRule(Sys(c.in), kProduct), Sys(c.out)) << WideToUtf8(c.in);
}

// The picker's folder follows the same rule: "/home/u/" gains the product folder after one
// separator, and a folder already named after the product is kept as it is.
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
    for (const auto& c : cases)
        EXPECT_EQ(FolderFromPicker(Sys(c.in), kProduct), Sys(c.out)) << WideToUtf8(c.in);
}

class TypedFolder : public testing::Test {
protected:
    // A path in the test's temporary folder as wide text with the system's separators.
    std::wstring Dir(const std::string& sub) { return Utf8ToWide(WithSystemSeparators(m_dir.File(sub))); }
    CTempDir m_dir;
};

// Asks the file system through UTF-8, since PathExists takes narrow paths.
bool Exists(const std::wstring& path) { return PathExists(WideToUtf8(path)); }

// Text that is empty, only white space, one or two characters or relative (with "~" not expanded)
// is replaced by the context's folder plus the product folder; an absolute folder is trimmed and
// given the product folder unless it already ends in it; validation makes nothing, only
// CreateInstallFolder does.
TEST_F(TypedFolder, ReplacedOrKeptAndMadeOnlyWhenAsked)
{
    const std::wstring context = Dir("context");
    const std::wstring fromContext = context + kProduct;
    struct {
        std::wstring typed;
        std::wstring expected;
        const char* why;
    } cases[] = {
        {L"", fromContext, "empty"},
        {L" \t\r\n\f\v", fromContext, "only white space: too short"},
        {L"a", fromContext, "relative, one character"},
        {L"ab", fromContext, "relative, two characters"},
        {Sys(L"apps/tools"), fromContext, "relative"},
        {Sys(L"~/apps"), fromContext, "no shell expansion: relative"},
        {Dir("apps"), Dir("apps") + kProduct, "a parent folder gets the product folder"},
        {Dir("apps/"), Dir("apps") + kProduct, "trailing separator"},
        {Dir("own") + kProduct, Dir("own") + kProduct, "already the product folder"},
        {L"  \t" + Dir("spaced") + L" \n", Dir("spaced") + kProduct, "surrounding white space"},
    };
    for (const auto& c : cases) {
        // Taken before the check, so a folder made by ValidateInstallFolder would show as a
        // change; once one case has created the context's folder, later cases expecting it start
        // with existed true and the comparison still holds.
        const bool existed = Exists(c.expected);
        const TInstallFolder chosen = ValidateInstallFolder(c.typed, context, kProduct);
        EXPECT_EQ(chosen.folder, c.expected) << c.why;
        EXPECT_EQ(chosen.problem, E_FOLDER_PROBLEM::None) << c.why;
        EXPECT_EQ(Exists(c.expected), existed) << c.why << ": the check made the folder";
        EXPECT_EQ(CreateInstallFolder(chosen.folder), E_FOLDER_PROBLEM::None) << c.why;
        EXPECT_TRUE(Exists(c.expected)) << c.why << ": the folder was not made";
    }
}

TEST_F(TypedFolder, LengthLimitsOfADrivePath)
{
    const std::wstring context = Dir("context");
    // 260 characters is the longest a drive path may be, product folder
    // included; 258 for a path without a drive, which counts as having one.
    std::wstring longest = Dir("") + L"x";
    // The padding brings the typed text plus product folder to exactly 260 minus
    // kMissingDriveLength characters: for a drive-less path (258) with a 41-character start and
    // the 18-character product suffix, 199 'y's are added.
    longest += std::wstring(260 - platform::kMissingDriveLength - longest.size() - kProduct.size(), L'y');
    const TInstallFolder fits = ValidateInstallFolder(longest, context, kProduct);
    EXPECT_EQ(fits.problem, E_FOLDER_PROBLEM::None);
    EXPECT_EQ(fits.folder, longest + kProduct);
    // One more character: the typed parent fits, the product folder does not.
    EXPECT_EQ(ValidateInstallFolder(longest + L"z", context, kProduct).problem, E_FOLDER_PROBLEM::TooLong);
    // A typed text over the limit is refused, not replaced by the context's folder.
    const std::wstring overLimit = Dir("") + std::wstring(300, L'a');
    EXPECT_EQ(ValidateInstallFolder(overLimit, context, kProduct).problem, E_FOLDER_PROBLEM::TooLong);
    EXPECT_EQ(CreateInstallFolder(overLimit), E_FOLDER_PROBLEM::TooLong);
    // Neither call made the context's folder.
    EXPECT_FALSE(Exists(context));
}

TEST_F(TypedFolder, ReasonsForAFolderThatCannotBeUsed)
{
    // A file named "file" and a folder "parent" holding a file with the product folder's name:
    // three ways a file stands where a folder is needed.
    ASSERT_TRUE(WriteFileBytes(m_dir.File("file"), "not a folder"));
    ASSERT_TRUE(MakeDirectory(m_dir.File("parent")));
    ASSERT_TRUE(WriteFileBytes(WithSystemSeparators(m_dir.File("parent/Vantrel Reclaimix")),
                               "a file with the product's name"));
    // A 256-character component is TooLong, one past the 255 allowed for a name.
    struct {
        std::wstring typed;
        E_FOLDER_PROBLEM expected;
        const char* why;
    } cases[] = {
        {Dir("file/sub"), E_FOLDER_PROBLEM::NotAFolder, "a file on the path"},
        {Dir("file"), E_FOLDER_PROBLEM::NotAFolder, "a file as the parent"},
        {Dir("parent"), E_FOLDER_PROBLEM::NotAFolder, "a file where the product folder goes"},
        // 255 characters is the longest name either system takes.
        {Dir(std::string(256, 'n')), E_FOLDER_PROBLEM::TooLong, "a name over 255 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ValidateInstallFolder(c.typed, Dir("context"), kProduct).problem, c.expected);
        // Creating the full product folder reports the same problem as the check.
        EXPECT_EQ(CreateInstallFolder(c.typed + kProduct), c.expected);
    }
}

TEST_F(TypedFolder, TheContextsFolderIsCheckedToo)
{
    // An installed product's folder this user cannot use is no way out.
    ASSERT_TRUE(WriteFileBytes(m_dir.File("file"), ""));
    // Relative text falls back to the context's folder, which lies under a file; that fallback is
    // checked too and reports NotAFolder.
    const TInstallFolder chosen = ValidateInstallFolder(L"relative", Dir("file/installed"), kProduct);
    EXPECT_EQ(chosen.problem, E_FOLDER_PROBLEM::NotAFolder);
    // The folder is still filled in when a problem is reported.
    EXPECT_EQ(chosen.folder, Dir("file/installed") + kProduct);
}

}  // namespace
