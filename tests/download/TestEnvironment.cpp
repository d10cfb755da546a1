// libcurl's global set-up for the download suite, done once before any test
// (curl_global_init is not thread-safe, the transfers run on many threads).
#include <gtest/gtest.h>

#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "download/FStream.h"
#include "download/HttpTransfer.h"

namespace {

class CCurlEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(HttpGlobalInit()); }
    void TearDown() override
    {
        Singleton<CFStream>::Release();
        Singleton<CInstallPublic>::Release();
        HttpGlobalCleanup();
    }
};

::testing::Environment* const g_pCurlEnvironment = ::testing::AddGlobalTestEnvironment(new CCurlEnvironment);

}  // namespace
