// The .NET Framework prerequisite runner: registry test, signature check,
// chained start of the framework setup and the observer side of the channel.
#include "install/CInnosetupOLInteract.h"

#include <chrono>
#include <cstdio>

#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Signature.h"

namespace {

constexpr wchar_t kSectionName[] = L"TheSectionName";
constexpr wchar_t kEventName[] = L"TheEventName";
constexpr wchar_t kNetFxKey[] = L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full";

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::unique_ptr<IOLInteract> CreateInnosetupOLInteract(const std::wstring& file,
                                                       const std::wstring& progressFile,
                                                       const std::wstring& argument,
                                                       const OLProgressCallback& fnProgress)
{
    return std::unique_ptr<IOLInteract>(new (std::nothrow)
                                            CCInnosetupOLInteract(file, progressFile, argument, fnProgress));
}

CCInnosetupOLInteract::CCInnosetupOLInteract(const std::wstring& file, const std::wstring& progressFile,
                                             const std::wstring& argument,
                                             const OLProgressCallback& fnProgress)
    : IOLInteract(file, progressFile, argument, fnProgress)
{
}

CCInnosetupOLInteract::~CCInnosetupOLInteract() = default;

bool CCInnosetupOLInteract::IsNetFxReleaseAtLeast(uint32_t minimum)
{
    using platform::CRegistryStore;
    using platform::E_HIVE;
    using platform::E_REG_TYPE;
    if (!CRegistryStore::KeyExists(E_HIVE::LocalMachine, kNetFxKey, platform::KEY_READ)) return false;
    uint32_t release = 0;
    const E_REG_TYPE type =
        CRegistryStore::QueryType(E_HIVE::LocalMachine, kNetFxKey, L"Release", platform::KEY_READ);
    if (type == E_REG_TYPE::Dword) {
        if (!CRegistryStore::QueryDword(E_HIVE::LocalMachine, kNetFxKey, L"Release", release,
                                        platform::KEY_READ))
            return false;
    } else if (type != E_REG_TYPE::None) {
        return false;
    } else {
        // A 4.0 framework has no release number, only Install = 1.
        uint32_t install = 0;
        if (CRegistryStore::QueryType(E_HIVE::LocalMachine, kNetFxKey, L"Install", platform::KEY_READ) !=
                E_REG_TYPE::Dword ||
            !CRegistryStore::QueryDword(E_HIVE::LocalMachine, kNetFxKey, L"Install", install,
                                        platform::KEY_READ) ||
            install != 1)
            return false;
        release = 0;
    }
    return release >= minimum;
}

std::vector<std::wstring> CCInnosetupOLInteract::BuildArgv(const std::wstring& file,
                                                           const std::wstring& sectionName)
{
    // The file goes in as one argument of its own instead of being quoted
    // into a line and split again, so no character of its name can change
    // what the switches are.
    return {file, L"/q", L"/verysilent", L"/norestart", L"/pipe", sectionName};
}

bool CCInnosetupOLInteract::Run()
{
    if (IsNetFxReleaseAtLeast(kMinimumRelease) || Singleton<CInstallPublic>::Instance().SkipNetFramework()) {
        SetRunOutcome(E_RUN_SKIPPED);
        return false;
    }
    platform::CVerifiedPackage package;
    if (!package.Open(m_strFile, platform::GetBuildSigningKey())) {
        SetRunOutcome(E_RUN_REFUSED);
        return false;
    }
    // A setup that cannot be watched is not started: without the channel
    // its progress and its end would go unseen.
    if (!CreateUnique(kSectionName, kEventName)) {
        SetRunOutcome(E_RUN_START_FAILED);
        return false;
    }
    // A setup still running after it reported both phases finished is
    // reaped by the process layer once it ends (CProcess's destructor).
    platform::CProcess process;
    if (!process.Start(BuildArgv(m_strFile, GetSectionName()), L"", package.GetFd())) {
        SetRunOutcome(E_RUN_START_FAILED);
        return false;
    }
    SetRunOutcome(E_RUN_STARTED);
    // Ends when the setup reports both phases finished or its process ends;
    // each pass waits at most 100 ms.
    WaitForSetup(process, *this);
    return true;
}

void CCInnosetupOLInteract::OnChainerProgress(unsigned char progress)
{
    // One time of the last report for every runner; set on the first call.
    static std::atomic<int64_t> s_nLastReport{NowMs()};
    const int64_t now = NowMs();
    if (now - s_nLastReport.load() < 100) return;
    s_nLastReport.store(now);
    const double value = progress / 255.0 * 100.0;
    m_fLastProgress.store(value);
    ReportProgress(value);
}

void CCInnosetupOLInteract::OnChainerFinished(ChainerSample::HRESULT /*result*/)
{
    m_fLastProgress.store(100.0);
    m_bStop = true;
    ReportProgress(100.0);
}

uint32_t CCInnosetupOLInteract::OnChainerMessage(uint32_t code, const uint8_t* /*data*/, uint32_t /*length*/)
{
    // A diagnostic line; the installer prints nothing on standard output.
    std::fprintf(stderr, "recieved message: %d\n", static_cast<int>(code));
    // The setup asks this question to learn whether programs that hold its
    // files should be closed. "No" lets it go on at once (files in use are
    // replaced at the next restart); "yes" could close or wait on the user's
    // programs and "retry" could ask again without end. No one is asked:
    // the window has no console.
    if (code == ChainerSample::kMessageQuestion) return ChainerSample::kAnswerNo;
    return 0;
}
