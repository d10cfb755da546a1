// The hub's installation end on its own: a file without a runner is not
// queued, the installation thread clears the progress files in the run's
// folder and judges the result by the product's executable alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "install/MsgManager.h"
#include "platform/Folders.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

struct _tagEndCase {
    const char* szName;
    bool bProductPresent;
    E_MSG_STEP eExpected;
};

void PrintTo(const _tagEndCase& c, std::ostream* os) { *os << c.szName; }

class MsgManagerEndTest : public ::testing::TestWithParam<_tagEndCase> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_tmp.Path().empty());
        m_strTemp = m_tmp.File("tmp");
        ASSERT_EQ(0, ::mkdir(m_strTemp.c_str(), 0700));
        m_pTempEnv = std::make_unique<CScopedEnv>("TMPDIR", m_strTemp.c_str());
        // A Config.ini that names a runner for another file only, and no "exe".
        ASSERT_EQ(0, ::mkdir(m_tmp.File("skin_anima").c_str(), 0700));
        ASSERT_TRUE(WriteFileBytes(m_tmp.File("skin_anima/Config.ini"),
                                   "[Config]\ninstall_software_defaultexe_name=/Reclaimix.exe\n"
                                   "other.exe=CConfigOLInteract\n"));
        Singleton<CInstallPublic>::Release();
        CInstallPublic& context = Singleton<CInstallPublic>::Instance();
        context.LoadConfig(Utf8ToWide(m_tmp.Path() + "/"));
        context.SetInstallDir(Utf8ToWide(m_tmp.Path()));
    }

    void TearDown() override
    {
        Singleton<CInstallPublic>::Release();
        platform::RemoveRunFolder();
        m_pTempEnv.reset();
    }

    CTempDir m_tmp{"tarnwick-hub"};
    std::string m_strTemp;
    std::unique_ptr<CScopedEnv> m_pTempEnv;
};

TEST_P(MsgManagerEndTest, UnlistedFileIsSkippedAndResultFollowsTheExecutable)
{
    const _tagEndCase& c = GetParam();
    if (c.bProductPresent) {
        ASSERT_TRUE(WriteFileBytes(m_tmp.File("Reclaimix.exe"), "product"));
    }
    // Left-overs in the run's folder go; files of those names in the shared
    // temp folder are not the installer's and stay.
    const std::string run = WideToUtf8(platform::GetRunFolder());
    ASSERT_FALSE(run.empty());
    for (const std::string& folder : {run, m_strTemp + "/"}) {
        ASSERT_TRUE(WriteFileBytes(folder + "progress.txt", "57.5\r\n"));
        ASSERT_TRUE(WriteFileBytes(folder + "progress.txt1", "57.5\r\n"));
    }
    ASSERT_TRUE(WriteFileBytes(m_tmp.File("qorvex_setup_free.exe"), "not a package"));

    std::mutex mtx;
    std::condition_variable cv;
    std::vector<E_MSG_STEP> steps;
    std::vector<int> kinds;
    {
        CMsgManager hub;
        hub.QueueInstall(Utf8ToWide(m_tmp.File("qorvex_setup_free.exe")));
        EXPECT_TRUE(hub.GetQueuedFiles().empty());
        EXPECT_EQ(CMsgManager::STATE_IDLE, hub.GetState());
        hub.BeginSession(
            [&](const _tagDownloadInfo& info) {
                std::lock_guard<std::mutex> lock(mtx);
                kinds.push_back(info.kind);
            },
            [&](const CDownloadManager::MergeMap& map, const E_MSG_STEP& step) {
                EXPECT_TRUE(map.empty());
                std::lock_guard<std::mutex> lock(mtx);
                steps.push_back(step);
                cv.notify_all();
            },
            [&](const int&, const E_MSG_STEP&) { ADD_FAILURE() << "no code expected"; });
        EXPECT_EQ(CMsgManager::STATE_DOWNLOADING, hub.GetState());
        hub.BeginInstall();
        hub.BeginInstall();  // a second call starts nothing
        std::unique_lock<std::mutex> lock(mtx);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return !steps.empty(); }));
        lock.unlock();
        EXPECT_EQ(CMsgManager::STATE_DONE, hub.GetState());
    }
    ASSERT_EQ(1u, steps.size());
    EXPECT_EQ(c.eExpected, steps[0]);
    EXPECT_TRUE(kinds.empty());  // no runner reported, the ticker reports only downloads
    EXPECT_FALSE(PathExists(run + "progress.txt"));
    EXPECT_FALSE(PathExists(run + "progress.txt1"));
    EXPECT_TRUE(PathExists(m_strTemp + "/progress.txt"));
    EXPECT_TRUE(PathExists(m_strTemp + "/progress.txt1"));
}

INSTANTIATE_TEST_SUITE_P(Cases, MsgManagerEndTest,
                         ::testing::Values(_tagEndCase{"ProductPresent", true, MSG_STEP_INSTALL_OK},
                                           _tagEndCase{"ProductMissing", false, MSG_STEP_INSTALL_FAIL}),
                         [](const ::testing::TestParamInfo<_tagEndCase>& info) { return info.param.szName; });

}  // namespace
