// CInstallPublic: the install context shared by every window and worker
// (Config.ini settings, the user's choices, hand-over values, machine facts).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/SingleInstance.h"
#include "platform/SystemInfo.h"

struct _tagPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Reached through Singleton<CInstallPublic>. The flow orders the writes of the
// choices and hand-over values (windows before workers start, workers before
// windows read); the file-time map, which segments probing in parallel write,
// has a lock of its own.
class CInstallPublic {
public:
    CInstallPublic() = default;
    virtual ~CInstallPublic();

    int GetWindowResult() const { return m_nWindowResult; }
    void SetWindowResult(int n) { m_nWindowResult = n; }
    int GetDownloadPage() const { return m_nDownloadPage; }
    void SetDownloadPage(int n) { m_nDownloadPage = n; }
    _tagPoint GetLastWindowPos() const { return m_ptWindowPos; }
    void SetLastWindowPos(_tagPoint pt) { m_ptWindowPos = pt; }
    std::wstring GetInstallDir() const { return m_strInstallDir; }
    void SetInstallDir(const std::wstring& dir) { m_strInstallDir = dir; }
    void SetJoinExperience(bool b) { m_bJoinExperience = b; }
    bool GetJoinExperience() const { return m_bJoinExperience; }
    void SetLanguage(const std::wstring& name);
    std::wstring GetLanguage() const { return m_strLanguage; }

    std::wstring GetDefaultDirName() const { return m_strDefaultDirName; }
    std::wstring GetDefaultExeName() const { return m_strDefaultExeName; }
    std::wstring GetLicenseLink() const { return m_strLicenseLink; }
    std::wstring GetPrivacyLink() const;
    // The settings thread writes the offline link while the window thread may
    // read it: both under its own lock.
    std::wstring GetOfflineUrl() const
    {
        std::lock_guard<std::mutex> lock(m_mtxOfflineUrl);
        return m_strOfflineUrl;
    }
    void SetOfflineUrl(const std::wstring& url)
    {
        std::lock_guard<std::mutex> lock(m_mtxOfflineUrl);
        m_strOfflineUrl = url;
    }
    std::wstring GetRunnerName(const std::wstring& fileName) const;
    bool SkipNetFramework() const;

    // Thread-safe.
    void SetFileTime(const std::string& fileName, int64_t time);
    int64_t GetFileTime(const std::wstring& fileName) const;

    int GetProcessorCount() const;
    void QueryNativeSystemInfo(platform::_tagSystemInfo* info) const;
    std::wstring GetTempFolder();
    std::wstring GetDownloadsFolder() const;
    // The installer's own folder under Downloads ("<product> Setup/", made
    // when missing), where it downloads and keeps the product's files: a
    // file the user keeps in Downloads under a listed name is never
    // replaced, and a file there is one the installer made.
    std::wstring GetSetupFilesFolder() const;
    bool FindInstalledLocation();
    std::wstring ReadInstalledLocation() const;
    // True when another copy holds the single-instance name; pHolderNote
    // receives that copy's note (see NoteSingleInstance).
    bool CheckSingleInstance(const std::wstring& name, std::string* pHolderNote = nullptr);
    // Leaves a note for later copies on the lock this context holds.
    bool NoteSingleInstance(const std::string& note);

    // Reads <exeFolder>skin_anima/Config.ini; always true.
    bool LoadConfig(const std::wstring& exeFolder);

private:
    int32_t m_nWindowResult = 0;
    int32_t m_nDownloadPage = 1;
    _tagPoint m_ptWindowPos;
    std::wstring m_strInstallDir;
    std::map<std::string, int64_t> m_mapFileTime;  // under m_mtxFileTime
    mutable std::mutex m_mtxFileTime;
    std::map<std::wstring, std::wstring> m_mapRunner;
    bool m_bJoinExperience = true;
    std::wstring m_strLanguage = L"english";
    std::wstring m_strDefaultDirName;
    std::wstring m_strDefaultExeName;
    std::wstring m_strLicenseLink;
    std::map<std::wstring, std::wstring> m_mapPrivacyLink;
    mutable std::mutex m_mtxOfflineUrl;
    std::wstring m_strOfflineUrl;  // under m_mtxOfflineUrl
    std::wstring m_strInstallNetFrame;
    std::wstring m_strTempPath;
    platform::CSingleInstanceLock m_shareLock;  // stands for the mapping view and handle
};

// Used only for the entry point's single-instance test.
class CInstallPublicPtr : public CInstallPublic {
public:
    ~CInstallPublicPtr() override = default;
};
