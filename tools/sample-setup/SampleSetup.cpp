// The sample product setup package: takes the silent command line of the
// installer, reports progress through its progress file, writes its log,
// installs the sample product and records its location in the registry.
// Every file it writes is made under a fresh unique name and renamed into place.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "AtomicFile.h"
#include "platform/Arguments.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "platform/TextCodec.h"

// The product's program bytes and their count, defined elsewhere in the build; step 10 of the run
// writes them out as the product file with its execute bit.
extern const unsigned char kProductImage[];
extern const std::size_t kProductImageSize;

namespace {

// Appended to the /DIR= text exactly as given, so a trailing slash in /DIR= yields a doubled
// separator.
constexpr char kProductFile[] = "/Reclaimix.exe";
// The key that receives InstallLocation, written in the 64-bit registry view only.
constexpr wchar_t kUninstallKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1";

// Filled from the command line: unknown arguments are ignored, and a switch given twice keeps its
// last value; strLang, strAgree and bOnline are only logged.
struct _tagOptions {
    std::string strProgress;
    std::string strLog;
    std::string strDir;
    std::string strLang;
    std::string strAgree;
    bool bVerySilent = false;
    bool bNoRestart = false;
    bool bOnline = false;
};

// Case is folded byte by byte with tolower, so only ASCII letters compare case-insensitively; the
// lengths must match first.
bool EqualsNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// On a match rest gets the remainder, e.g. "/dir=C:/x" against "/DIR=" gives "C:/x"; on no match
// rest is left as it was.
bool StartsWithNoCase(const std::string& text, const char* prefix, std::string* rest)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n || !EqualsNoCase(text.substr(0, n), prefix)) return false;
    if (rest != nullptr) *rest = text.substr(n);
    return true;
}

// Each call replaces the whole file, e.g. 45 becomes "45\r\n" and 100 becomes "100\r\n", so a
// reader only ever sees the latest value; a failed write is ignored.
void WriteProgress(const std::string& path, double percent)
{
    if (path.empty()) return;
    char text[32];
    const int n = std::snprintf(text, sizeof(text), "%g\r\n", percent);
    WriteFileAtomically(path, text, static_cast<size_t>(n), false);
}

// The log, kept in memory and written whole (as above) at each Flush.
class CLog {
public:
    // With an empty path the text still collects, but Flush writes nothing.
    explicit CLog(const std::string& path) : m_strPath(path) {}
    template <typename T>
    CLog& operator<<(const T& value)
    {
        m_text << value;
        return *this;
    }
    // Rewrites the whole log gathered so far, so each Flush leaves a complete file rather than
    // appending.
    void Flush()
    {
        if (m_strPath.empty()) return;
        const std::string text = m_text.str();
        WriteFileAtomically(m_strPath, text.data(), text.size(), false);
    }

private:
    std::string m_strPath;
    std::ostringstream m_text;
};

int StepMilliseconds()
{
    // The whole run takes 20 steps; the default is about three seconds.
    const char* env = std::getenv("TARNWICK_SAMPLE_SETUP_STEP_MS");
    // Negative values clamp to 0, and non-numeric text reads as 0 through atoi; either way no
    // pause is taken.
    if (env != nullptr && *env != '\0') return std::max(0, std::atoi(env));
    return 150;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args = platform::GetArguments(argc, argv);
    _tagOptions opt;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string rest;
        if (StartsWithNoCase(a, "/progress=", &rest))
            opt.strProgress = rest;
        else if (StartsWithNoCase(a, "/LOG=", &rest))
            opt.strLog = rest;
        else if (StartsWithNoCase(a, "/DIR=", &rest))
            opt.strDir = rest;
        else if (StartsWithNoCase(a, "/LANG=", &rest))
            opt.strLang = rest;
        else if (StartsWithNoCase(a, "/agreeImprove=", &rest))
            opt.strAgree = rest;
        else if (EqualsNoCase(a, "/VERYSILENT"))
            opt.bVerySilent = true;
        else if (EqualsNoCase(a, "/NORESTART"))
            opt.bNoRestart = true;
        else if (EqualsNoCase(a, "/online"))
            opt.bOnline = true;
    }
    if (opt.strDir.empty()) {
        std::fprintf(stderr, "sample setup: no /DIR= given\n");
        return 2;
    }
    // A name that does not convert comes back empty, which the check below turns into exit status
    // 2.
    const std::wstring dir = platform::detail::FromNative(opt.strDir);
    if (dir.empty()) {
        std::fprintf(stderr, "sample setup: /DIR= is not valid UTF-8\n");
        return 2;
    }
    // The result is not checked; a folder that could not be made shows up when the product write
    // fails at step 10.
    platform::CreateFolderChain(dir);

    CLog log(opt.strLog);
    log << "Sample setup of Vantrel Reclaimix\n";
    log << "argc=" << args.size() << "\n";
    for (size_t i = 0; i < args.size(); ++i) log << "argv[" << i << "]=" << args[i] << "\n";
    // The file really started, which argv[0] need not name.
    log << "image=" << platform::detail::ToNative(platform::GetExecutablePath()) << "\n";
    log << "lang=" << opt.strLang << " agreeImprove=" << opt.strAgree << " online=" << opt.bOnline << "\n";
    log.Flush();

    const int stepMs = StepMilliseconds();
    const std::string exe = opt.strDir + kProductFile;
    int rc = 0;
    // Steps 0 to 20 report step*5 percent (0, 5, … 100) with a pause after every step but the
    // last: 20 pauses of 150 ms make the default three seconds.
    for (int step = 0; step <= 20; ++step) {
        // Half-way the product goes into place; the last step reports 100.
        if (step == 10) {
            // On failure the loop breaks before step 10's report, so the last progress written is
            // 45, and errno gives the logged reason.
            if (!WriteFileAtomically(exe, kProductImage, kProductImageSize, true)) {
                log << "cannot write " << exe << ": " << std::strerror(errno) << "\n";
                rc = 1;
                break;
            }
            log << "installed " << exe << "\n";
        }
        WriteProgress(opt.strProgress, step * 5.0);
        if (step < 20 && stepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    // The location is recorded only when the product was written; a failure to record it is logged
    // but leaves the exit status 0.
    if (rc == 0) {
        const uint32_t access = platform::KEY_ALL_ACCESS | platform::KEY_WOW64_64KEY;
        // SetString is tried only after CreateKey succeeded.
        const bool ok =
            platform::CRegistryStore::CreateKey(platform::E_HIVE::LocalMachine, kUninstallKey, access) &&
            platform::CRegistryStore::SetString(platform::E_HIVE::LocalMachine, kUninstallKey,
                                                L"InstallLocation", dir, access);
        log << (ok ? "recorded InstallLocation\n" : "could not record InstallLocation\n");
    }
    log << "exit " << rc << "\n";
    // Rewrites the whole log with its final exit line; status 1 means only that the product file
    // could not be written.
    log.Flush();
    return rc;
}
