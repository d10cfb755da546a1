// CInstallPublic: Config.ini reading, the user's choices, machine facts, the
// installed-location lookup and the single-instance test.
#include "core/InstallPublic.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <vector>

#include "core/SkinFolder.h"
#include "core/TextHelpers.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/Registry.h"

namespace {

const wchar_t kUninstallKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1";
const wchar_t kInstallLocationValue[] = L"InstallLocation";
// The registry read offers 255 bytes: a UTF-16 value with its terminator
// must fit in them, so at most 127 characters.
constexpr size_t kInstallLocationBytes = 255;

// Section data buffer in wide characters, NULs included ("k=v\0...\0").
constexpr size_t kSectionChars = 1024;
// Only this many bytes of a Config.ini are read; the section data could never
// use more than a tiny part of them.
constexpr size_t kMaxConfigBytes = 1 << 20;

const wchar_t kPrivacyPrefix[] = L"privacy_link_http_";
constexpr size_t kPrivacyPrefixLength = sizeof(kPrivacyPrefix) / sizeof(kPrivacyPrefix[0]) - 1;

std::vector<unsigned char> ReadFileBytes(const std::wstring& path, size_t limit)
{
    std::vector<unsigned char> bytes;
    FILE* f = platform::OpenFile(path, "rb");
    if (f == nullptr) {
        return bytes;
    }
    unsigned char chunk[4096];
    size_t got = 0;
    while (bytes.size() < limit && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        // Only the first `limit` bytes are read; what lies beyond them could
        // never reach the section buffer anyway.
        bytes.insert(bytes.end(), chunk, chunk + std::min(got, limit - bytes.size()));
    }
    std::fclose(f);
    return bytes;
}

// Splits the file into lines of wide text. UTF-16LE with a byte-order mark is
// taken unit by unit; anything else is UTF-8 (an optional BOM is dropped)
// decoded line by line, and a line that is not valid UTF-8 is left out. Such
// lines are reported once for the file, not once each.
std::vector<std::wstring> DecodeLines(const std::vector<unsigned char>& bytes, const std::wstring& path)
{
    std::vector<std::wstring> lines;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        std::wstring line;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            wchar_t unit = static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
            if (unit == L'\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line.push_back(unit);
            }
        }
        lines.push_back(line);
        return lines;
    }
    size_t badLines = 0;
    size_t firstBad = 0;  // line number of the first bad line, 1-based
    std::string reason;
    size_t start = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        start = 3;
    }
    while (start <= bytes.size()) {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n') {
            ++end;
        }
        std::string raw(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                        bytes.begin() + static_cast<std::ptrdiff_t>(end));
        std::wstring line;
        if (!raw.empty() && !TryUtf8ToWide(raw, line, firstBad == 0 ? &reason : nullptr)) {
            if (firstBad == 0) {
                firstBad = lines.size() + 1;
            }
            ++badLines;
        }
        lines.push_back(line);
        start = end + 1;
    }
    if (badLines > 0) {
        std::fprintf(stderr, "%s: %zu line(s) left out, not valid UTF-8 (first: line %zu, %s)\n",
                     WideToUtf8(path).c_str(), badLines, firstBad, reason.c_str());
    }
    return lines;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; }

void TrimBlanks(std::wstring& s)
{
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b])) {
        ++b;
    }
    size_t e = s.size();
    while (e > b && IsBlank(s[e - 1])) {
        --e;
    }
    s = s.substr(b, e - b);
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The entries of the first section named `section` (case-insensitive), as
// the profile API hands them over: whole non-empty lines with the outer
// blanks removed, and only as many as fit in a kSectionChars buffer that
// holds every entry with its NUL plus the final NUL.
std::vector<std::wstring> ReadSectionEntries(const std::vector<std::wstring>& lines,
                                             const std::wstring& section)
{
    std::vector<std::wstring> entries;
    bool inSection = false;
    bool seen = false;
    size_t used = 0;
    for (std::wstring line : lines) {
        // The profile API sees C strings: a stray NUL ends the line.
        line = line.substr(0, line.find(L'\0'));
        TrimBlanks(line);
        if (!line.empty() && line[0] == L'[') {
            if (inSection) {
                break;
            }
            size_t close = line.find(L']');
            if (!seen && close != std::wstring::npos && EqualsNoCase(line.substr(1, close - 1), section)) {
                inSection = true;
                seen = true;
            }
            continue;
        }
        if (!inSection || line.empty()) {
            continue;
        }
        if (used + line.size() + 1 + 1 > kSectionChars) {
            break;
        }
        used += line.size() + 1;
        entries.push_back(line);
    }
    return entries;
}

// Leading decimal digits after optional blanks and sign, as the C runtime's
// wide atoi reads them; saturates instead of overflowing.
long long LeadingInteger(const std::wstring& s)
{
    size_t i = 0;
    while (i < s.size() && (IsBlank(s[i]) || s[i] == L'\n')) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) {
        negative = s[i] == L'-';
        ++i;
    }
    long long n = 0;
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
        if (n < 1000000000000LL) {
            n = n * 10 + (s[i] - L'0');
        }
    }
    return negative ? -n : n;
}

// Reads the product's InstallLocation from HKLM, in the 64-bit view on a
// 64-bit machine. A value too long for the 255-byte read counts as absent.
bool LookupInstalledLocation(const CInstallPublic& context, std::wstring& location)
{
    platform::_tagSystemInfo info;
    context.QueryNativeSystemInfo(&info);
    uint32_t access = platform::KEY_ALL_ACCESS;
    if (info.wProcessorArchitecture == platform::PROCESSOR_ARCHITECTURE_AMD64 ||
        info.wProcessorArchitecture == platform::PROCESSOR_ARCHITECTURE_IA64) {
        access |= platform::KEY_WOW64_64KEY;
    }
    if (!platform::CRegistryStore::QueryString(platform::E_HIVE::LocalMachine, kUninstallKey,
                                               kInstallLocationValue, location, access)) {
        return false;
    }
    return location.size() * 2 <= kInstallLocationBytes;
}

}  // namespace

CInstallPublic::~CInstallPublic() = default;

void CInstallPublic::SetLanguage(const std::wstring& name)
{
    if (!name.empty()) {
        m_strLanguage = name;
    }
}

std::wstring CInstallPublic::GetPrivacyLink() const
{
    auto it = m_mapPrivacyLink.find(m_strLanguage);
    return it == m_mapPrivacyLink.end() ? std::wstring() : it->second;
}

std::wstring CInstallPublic::GetRunnerName(const std::wstring& fileName) const
{
    auto it = m_mapRunner.find(fileName);
    if (it == m_mapRunner.end()) {
        it = m_mapRunner.find(L"exe");
    }
    return it == m_mapRunner.end() ? std::wstring() : it->second;
}

bool CInstallPublic::SkipNetFramework() const { return LeadingInteger(m_strInstallNetFrame) == 1; }

void CInstallPublic::SetFileTime(const std::string& fileName, int64_t time)
{
    std::lock_guard<std::mutex> lock(m_mtxFileTime);
    m_mapFileTime[fileName] = time;
}

int64_t CInstallPublic::GetFileTime(const std::wstring& fileName) const
{
    const std::string name = WideToUtf8(fileName);
    std::lock_guard<std::mutex> lock(m_mtxFileTime);
    auto it = m_mapFileTime.find(name);
    return it == m_mapFileTime.end() ? 0 : it->second;
}

int CInstallPublic::GetProcessorCount() const { return static_cast<int>(platform::GetProcessorCount()); }

void CInstallPublic::QueryNativeSystemInfo(platform::_tagSystemInfo* info) const
{
    if (info != nullptr) {
        platform::GetNativeSystemInfo(*info);
    }
}

std::wstring CInstallPublic::GetTempFolder()
{
    if (m_strTempPath.empty()) {
        std::wstring temp = platform::GetSystemTempFolder();
        m_strTempPath = temp.empty() ? GetDownloadsFolder() : temp;
    }
    return m_strTempPath;
}

std::wstring CInstallPublic::GetDownloadsFolder() const
{
    std::wstring profile = platform::GetProfileFolder();
    if (profile.empty()) {
        return std::wstring(1, kPathSeparator);
    }
    StripTrailing(profile, std::wstring(1, kPathSeparator));
    std::wstring folder = profile + kPathSeparator + L"Downloads" + kPathSeparator;
    platform::CreateFolderChain(folder);
    return folder;
}

std::wstring CInstallPublic::GetSetupFilesFolder() const
{
    std::wstring product = m_strDefaultDirName;
    // Config.ini writes the name with a leading '/' on every system.
    while (!product.empty() && (product.front() == L'/' || product.front() == kPathSeparator)) product.erase(0, 1);
    const std::wstring folder =
        GetDownloadsFolder() + (product.empty() ? product : product + L" ") + L"Setup" + kPathSeparator;
    platform::CreateFolderChain(folder);
    return folder;
}

std::wstring CInstallPublic::ReadInstalledLocation() const
{
    std::wstring location;
    return LookupInstalledLocation(*this, location) ? location : std::wstring();
}

bool CInstallPublic::FindInstalledLocation()
{
    std::wstring location;
    if (!LookupInstalledLocation(*this, location)) {
        return false;
    }
    m_strInstallDir = location;
    return true;
}

bool CInstallPublic::CheckSingleInstance(const std::wstring& name, std::string* pHolderNote)
{
    return m_shareLock.IsHeldElsewhere(name, pHolderNote);
}

bool CInstallPublic::NoteSingleInstance(const std::string& note) { return m_shareLock.SetNote(note); }

bool CInstallPublic::LoadConfig(const std::wstring& exeFolder)
{
    const std::wstring path = SkinFolderOf(exeFolder) + L"Config.ini";
    // Config.ini chooses the program that "Start Now" starts: a copy that
    // someone else could have written is not read, and the defaults stay.
    if (platform::IsRefusedFile(path)) return true;
    std::vector<std::wstring> entries =
        ReadSectionEntries(DecodeLines(ReadFileBytes(path, kMaxConfigBytes), path), L"Config");
    for (const std::wstring& entry : entries) {
        size_t eq = entry.find(L'=');
        if (eq == std::wstring::npos || eq == 0) {
            continue;
        }
        std::wstring key = entry.substr(0, eq);
        std::wstring value = entry.substr(eq + 1);
        if (key == L"install_software_defaultdir_name") {
            m_strDefaultDirName = value;
        } else if (key == L"install_software_defaultexe_name") {
            m_strDefaultExeName = value;
        } else if (key == L"license_link_http") {
            m_strLicenseLink = value;
        } else if (key.compare(0, kPrivacyPrefixLength, kPrivacyPrefix) == 0) {
            m_mapPrivacyLink[key.substr(kPrivacyPrefixLength)] = value;
        } else if (key == L"install_netframe") {
            m_strInstallNetFrame = value;
        } else {
            m_mapRunner.emplace(key, value);
        }
    }
    return true;
}
