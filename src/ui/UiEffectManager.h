// IUiEffectManagerImpl: the process-wide holder of the slide-effect library
// (libUiFeatureEffect.so, UiFeatureEffect.dll on Windows) and its three
// entry points.
#pragma once

#include <string>

#include "../../effects/UiFeatureEffect.h"
#include "platform/DynamicLibrary.h"

// Loads the library once, when it is made; when the file does not load or an
// export is missing it unloads again and stays empty for good (no second
// attempt). A library that someone other than this user or root could have
// planted or changed (platform::IsTrustedFile) is not loaded at all, and a
// line on standard error says so. Destroying it forgets the entry points and unloads the library,
// so every animation object it handed out must be released first. Window
// thread only (its users are controls).
class IUiEffectManagerImpl {
public:
    // The library (LibraryFileName) from the executable's folder.
    IUiEffectManagerImpl();
    // The library at this path, under the same check; an empty path loads
    // nothing.
    explicit IUiEffectManagerImpl(const std::wstring& sLibraryPath);
    ~IUiEffectManagerImpl();
    IUiEffectManagerImpl(const IUiEffectManagerImpl&) = delete;
    IUiEffectManagerImpl& operator=(const IUiEffectManagerImpl&) = delete;

    // The manager of the process: the library next to the executable,
    // loaded on the first call (the first AnimLayout made) and kept until
    // process exit. Every AnimLayout made after that first call
    // is destroyed before it.
    static IUiEffectManagerImpl& Instance();

    // The library's file name on this system (libUiFeatureEffect.so,
    // UiFeatureEffect.dll).
    static std::wstring LibraryFileName();

    // True when the library and all three exports are there.
    bool IsLoaded() const { return m_fnGetAnimation != nullptr; }
    // A new animation object, or null (also without the library).
    UiEffectAnimation* GetAnimation() const;
    // Releases *ppAnimation and sets it to null; false without the library
    // or for a null argument.
    bool ReleaseAnimation(UiEffectAnimation** ppAnimation) const;
    // The library's list of transitions; empty without the library.
    std::string GetSupportedTypes() const;
    // Why the library is not loaded (empty when it is).
    const std::string& GetLoadError() const { return m_sError; }

private:
    // Looks up the exports of a loaded library; unloads it when one is missing.
    void BindExports();
    // Keeps the reason of a failed load; reports a refused library.
    void NoteLoadFailure(const std::wstring& sLibraryPath);

    platform::CDynamicLibrary m_library;
    FnGetAnimation m_fnGetAnimation = nullptr;
    FnReleaseAnimation m_fnReleaseAnimation = nullptr;
    FnGetSurportAnimationType m_fnGetTypes = nullptr;
    std::string m_sError;
};
