// The product setup runner: ends a running product, checks the package's
// signature, runs it silently and polls its progress file every 100 ms.
#include "install/ConfigOLInteract.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <system_error>

#include "core/FileUtils.h"
#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "platform/FileCopy.h"
#include "platform/Process.h"
#include "platform/Signature.h"

namespace {

// The head of the progress file that is read, and the most that is copied.
constexpr size_t kProgressHeadBytes = 128;
constexpr size_t kProgressCopyBytes = 4096;

// atof with the "C" number format whatever the process's locale (the window
// toolkit sets the user's, where "57.5" would otherwise read as 57): leading
// blanks and a plus sign skipped, the longest number at the start read, 0 when
// there is none.
double ParseLeadingNumber(const std::string& text)
{
    const char* p = text.c_str();
    const char* const end = p + text.size();
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p < end && *p == '+' && p + 1 < end && *(p + 1) != '-') ++p;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(p, end, value);
    return result.ec == std::errc() || result.ec == std::errc::result_out_of_range ? value : 0.0;
}

}  // namespace

std::unique_ptr<IOLInteract> CreateConfigOLInteract(const std::wstring& file,
                                                    const std::wstring& progressFile,
                                                    const std::wstring& argument,
                                                    const OLProgressCallback& fnProgress)
{
    return std::unique_ptr<IOLInteract>(new (std::nothrow)
                                            CConfigOLInteract(file, progressFile, argument, fnProgress));
}

CConfigOLInteract::~CConfigOLInteract()
{
    // The progress thread calls QueryProgress on this object: it must end
    // before the object is taken apart. It ends within one 100 ms pass.
    m_bStop = true;
    JoinProgressThread();
}

std::wstring CConfigOLInteract::ProductProcessName()
{
    return std::wstring(L"Vantrel") + L" " + L"Reclaimix" + L" .exe";
}

bool CConfigOLInteract::KillProcessByName(const std::wstring& name)
{
    return platform::KillProcessByName(name);
}

std::wstring CConfigOLInteract::FormatParameters(const std::wstring& progressFile,
                                                 const std::wstring& installDir, const std::wstring& language,
                                                 bool joinExperience)
{
    std::wstring lang = LowerCase(language);
    if (lang.empty()) lang = L"english";
    // Values between quotes are escaped so that a quote or a trailing
    // backslash in a folder name cannot end the quoted part early; ordinary
    // folders come through unchanged.
    const std::wstring temp = platform::EscapeArgument(progressFile, false);
    const std::wstring dir = platform::EscapeArgument(installDir, false);
    const std::wstring log = platform::EscapeArgument(installDir + L"/Innosetuplog.txt", false);
    return L"/progress=\"" + temp + L"\" /VERYSILENT /LOG=\"" + log + L"\" /NORESTART /DIR=\"" + dir +
           L"\" /LANG=" + lang + L" /agreeImprove=" + (joinExperience ? L"1" : L"0") + L" /online";
}

std::wstring CConfigOLInteract::BuildParameters(const std::wstring& progressFile)
{
    CInstallPublic& ctx = Singleton<CInstallPublic>::Instance();
    return FormatParameters(progressFile, ctx.GetInstallDir(), ctx.GetLanguage(), ctx.GetJoinExperience());
}

bool CConfigOLInteract::Run()
{
    // The package is checked first: a package that is refused must leave the
    // user's running product alone.
    platform::CVerifiedPackage package;
    if (!package.Open(m_strFile, platform::GetBuildSigningKey())) {
        SetRunOutcome(E_RUN_REFUSED);
        return false;
    }

    KillProcessByName(ProductProcessName());

    const std::wstring installDir = Singleton<CInstallPublic>::Instance().GetInstallDir();
    // A folder that cannot be created is left to the package; the hub's
    // final check decides.
    if (!installDir.empty() && !FileExists(installDir)) CreateDirectories(installDir);

    std::vector<std::wstring> argv{m_strFile};
    for (auto& a : platform::SplitArguments(BuildParameters(m_strProgressFile))) argv.push_back(a);

    platform::CProcess process;
    const bool started = process.Start(argv, L"", package.GetFd());
    SetRunOutcome(started ? E_RUN_STARTED : E_RUN_START_FAILED);

    JoinProgressThread();  // a thread of an earlier Run has ended already
    m_bStop = false;
    m_thProgress = std::thread(&CConfigOLInteract::ProgressLoop, this);
    // No time limit: the package runs as long as it needs; a start failure
    // returns at once.
    if (started) process.Wait(-1);
    m_bStop = true;
    return true;
}

void CConfigOLInteract::ProgressLoop()
{
    while (!m_bStop) {
        const double p = QueryProgress();
        if (p >= 100.0) {
            m_bStop = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

double CConfigOLInteract::QueryProgress()
{
    if (m_strProgressFile.empty()) return 0.0;
    // The package may be rewriting its file; read a private copy. Both are
    // opened without following a link or waiting on a FIFO, and only regular
    // files are read.
    const std::string copy = WideToUtf8(m_strProgressFile + L"1");
    std::string text;
    if (!platform::CopyRegularFile(WideToUtf8(m_strProgressFile), copy, kProgressCopyBytes) ||
        !platform::ReadRegularFile(copy, kProgressHeadBytes, text) || text.empty())
        return 0.0;
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    double value = ParseLeadingNumber(text);
    // "nan", "inf" or "1e999" read as numbers but have no percentage.
    if (!std::isfinite(value)) value = 0.0;
    ReportProgress(value);
    return value;
}
