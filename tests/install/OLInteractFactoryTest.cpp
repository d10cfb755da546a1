// Runner factory: specification split and lookup by exact name.
#include <gtest/gtest.h>

#include "core/Singleton.h"
#include "install/CInnosetupOLInteract.h"
#include "install/ConfigOLInteract.h"
#include "install/OLInteractFactory.h"

namespace {

// The runner type a case expects; None means CreateRunner must return null.
enum class E_KIND { None, Config, NetFx };

struct _tagSpecCase {
    const wchar_t* spec;
    E_KIND kind;
    const wchar_t* argument;
};

TEST(OLInteractFactory, CreatesRunnerByNameWithArgumentAfterFirstComma)
{
    // The name is the text before the first comma, matched exactly, so case changes, a trailing
    // space or a leading comma give no runner; everything after that comma, including more commas,
    // is the argument.
    const _tagSpecCase cases[] = {
        {L"CConfigOLInteract", E_KIND::Config, L""},
        {L"CConfigOLInteract,alpha,beta", E_KIND::Config, L"alpha,beta"},
        {L"CConfigOLInteract,", E_KIND::Config, L""},
        {L"CCInnosetupOLInteract,.NET 4.5.2", E_KIND::NetFx, L".NET 4.5.2"},
        {L",CConfigOLInteract", E_KIND::None, L""},
        {L"cconfigolinteract", E_KIND::None, L""},
        {L"CConfigOLInteract ", E_KIND::None, L""},
        {L"", E_KIND::None, L""},
    };
    const std::wstring file = L"/downloads/qorvex_setup_free.exe";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "spec " << testing::PrintToString(std::wstring(c.spec)));
        // The factory is a process-wide singleton, and a null progress callback is accepted.
        auto runner = Singleton<COLInteractFactory>::Instance().CreateRunner(c.spec, L"/tmp/progress.txt",
                                                                             file, nullptr);
        if (c.kind == E_KIND::None) {
            EXPECT_EQ(runner, nullptr);
            continue;
        }
        ASSERT_NE(runner, nullptr);
        if (c.kind == E_KIND::Config)
            EXPECT_NE(dynamic_cast<CConfigOLInteract*>(runner.get()), nullptr);
        else
            EXPECT_NE(dynamic_cast<CCInnosetupOLInteract*>(runner.get()), nullptr);
        EXPECT_EQ(runner->GetArgument(), c.argument);
        EXPECT_EQ(runner->GetFile(), file);
        // The display text is the argument when there is one, else the file path.
        EXPECT_EQ(runner->GetDisplayText(), *c.argument ? std::wstring(c.argument) : file);
        EXPECT_FALSE(runner->WasRefused());
        EXPECT_EQ(runner->GetRunOutcome(), E_RUN_NOT_RUN);
    }
}

TEST(OLInteractFactory, ProgressCallbackReceivesDisplayText)
{
    std::wstring seenText;
    double seenPercent = -1;
    auto runner = Singleton<COLInteractFactory>::Instance().CreateRunner(
        L"CCInnosetupOLInteract,Framework", L"", L"/d/ndp452-setup.exe",
        [&](const std::wstring& text, const double& percent) {
            seenText = text;
            seenPercent = percent;
        });
    ASSERT_NE(runner, nullptr);
    auto* netfx = dynamic_cast<CCInnosetupOLInteract*>(runner.get());
    ASSERT_NE(netfx, nullptr);
    // A finished report with result 0 drives the callback with the argument "Framework" as text
    // and 100 percent, and QueryProgress reports 100 afterwards.
    netfx->OnChainerFinished(0);
    EXPECT_EQ(seenText, L"Framework");
    EXPECT_DOUBLE_EQ(seenPercent, 100.0);
    EXPECT_DOUBLE_EQ(runner->QueryProgress(), 100.0);
}

}  // namespace
