// Start-up and shut-down of the installer process.
#include "core/StartUp.h"

#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "platform/CrashHandler.h"
#include "platform/Folders.h"
#include "platform/Registry.h"

namespace {

const wchar_t kCompatibilityKey[] =
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";
// KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY
constexpr uint32_t kCompatibilityAccess = 0x2001F;
// The value name is read into a MAX_PATH buffer; a longer path would be
// cut, and a cut name would mark some other program, so it is not written.
constexpr size_t kMaxModulePath = 259;

const wchar_t kDumpFileName[] = L"Brevimo_dmp.dmp";

}  // namespace

bool InstallCrashDump()
{
    // The dump goes into this user's own folder (<temp>/tarnwick-<uid>/),
    // never the shared temp folder where anyone can plant something under
    // its name; unlike the run folder it survives the crash, so the user
    // finds it there. Decided now: the handler can only use a ready path.
    const std::wstring folder = platform::GetUserFolder();
    if (folder.empty()) {
        return false;
    }
    return platform::InstallCrashHandler(folder + kDumpFileName);
}

bool MarkCompatibilityHandled()
{
    std::wstring exePath = platform::GetExecutablePath();
    if (exePath.empty() || exePath.size() > kMaxModulePath) {
        return false;
    }
    return platform::CRegistryStore::SetDword(platform::E_HIVE::CurrentUser, kCompatibilityKey, exePath, 1,
                                              kCompatibilityAccess);
}

void StartUp(const _tagProcessHooks& hooks, const std::wstring& exeFolder)
{
    if (hooks.fnHttpGlobalInit) {
        hooks.fnHttpGlobalInit();
    }
    Singleton<CInstallPublic>::Instance().LoadConfig(exeFolder);
}

namespace {

constexpr char kFinishingNote[] = "finishing";

CInstallPublic& InstanceCheck()
{
    static CInstallPublicPtr s_instanceCheck;
    return s_instanceCheck;
}

}  // namespace

bool IsAnotherCopyRunning(const std::wstring& name, bool* pbFinishing)
{
    std::string note;
    const bool bHeld = InstanceCheck().CheckSingleInstance(name, &note);
    if (pbFinishing != nullptr) *pbFinishing = bHeld && note == kFinishingNote;
    return bHeld;
}

void MarkSetupFinishing() { InstanceCheck().NoteSingleInstance(kFinishingNote); }

void ShutDown(const _tagProcessHooks& hooks)
{
    // COM has no counterpart here: nothing to uninitialise.
    // The merge worker and the hub go first: their destructors join the
    // threads that still reach libcurl and the install context (a settings
    // fetch, a merge, a running installation). Cleaning up libcurl or freeing
    // the context before those joins would pull both out from under them.
    if (hooks.fnReleaseMergeWorker) {
        hooks.fnReleaseMergeWorker();
    }
    if (hooks.fnReleaseMessageHub) {
        hooks.fnReleaseMessageHub();
    }
    if (hooks.fnHttpGlobalCleanup) {
        hooks.fnHttpGlobalCleanup();
    }
    Singleton<CInstallPublic>::Release();
    // The installation thread has been joined with the hub: no runner reads
    // or hands out the run's progress files any more.
    platform::RemoveRunFolder();
}
