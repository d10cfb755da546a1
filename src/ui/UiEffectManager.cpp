// IUiEffectManagerImpl: loading the effect library, looking up its exports and
// handing out animation objects.
#include "ui/UiEffectManager.h"

#include "core/TextHelpers.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"

IUiEffectManagerImpl::IUiEffectManagerImpl()
{
    const std::wstring fileName = LibraryFileName();
    if (m_library.LoadFromExecutableFolder(fileName))
        BindExports();
    else
        NoteLoadFailure(platform::GetExecutableFolder() + fileName);
}

std::wstring IUiEffectManagerImpl::LibraryFileName()
{
    return platform::SharedLibraryFileName(Utf8ToWide(UI_EFFECT_LIBRARY_BASE_NAME));
}

IUiEffectManagerImpl::IUiEffectManagerImpl(const std::wstring& sLibraryPath)
{
    if (sLibraryPath.empty())
        m_sError = "no library path";
    else if (m_library.LoadTrusted(sLibraryPath))
        BindExports();
    else
        NoteLoadFailure(sLibraryPath);
}

void IUiEffectManagerImpl::NoteLoadFailure(const std::wstring& sLibraryPath)
{
    m_sError = m_library.GetLastError();
    // A missing library is an ordinary setup without transitions; a refused
    // one is worth a line, since someone may have planted it.
    if (m_library.IsRefused()) platform::ReportRefusedFile(sLibraryPath, m_sError);
}

void IUiEffectManagerImpl::BindExports()
{
    auto* fnGet = reinterpret_cast<FnGetAnimation>(m_library.GetExport(UI_EFFECT_GET_ANIMATION));
    auto* fnRelease = reinterpret_cast<FnReleaseAnimation>(m_library.GetExport(UI_EFFECT_RELEASE_ANIMATION));
    auto* fnTypes =
        reinterpret_cast<FnGetSurportAnimationType>(m_library.GetExport(UI_EFFECT_SUPPORTED_TYPES));
    if (fnGet == nullptr || fnRelease == nullptr || fnTypes == nullptr) {
        m_sError = "the library lacks an export";
        m_library.Unload();
        return;
    }
    m_fnGetAnimation = fnGet;
    m_fnReleaseAnimation = fnRelease;
    m_fnGetTypes = fnTypes;
}

IUiEffectManagerImpl::~IUiEffectManagerImpl()
{
    m_fnGetAnimation = nullptr;
    m_fnReleaseAnimation = nullptr;
    m_fnGetTypes = nullptr;
    m_library.Unload();
}

IUiEffectManagerImpl& IUiEffectManagerImpl::Instance()
{
    // A function-local static: made by the first AnimLayout's constructor, so
    // it is destroyed after every object whose construction finished later.
    static IUiEffectManagerImpl s_manager;
    return s_manager;
}

UiEffectAnimation* IUiEffectManagerImpl::GetAnimation() const
{
    return m_fnGetAnimation != nullptr ? m_fnGetAnimation() : nullptr;
}

bool IUiEffectManagerImpl::ReleaseAnimation(UiEffectAnimation** ppAnimation) const
{
    if (m_fnReleaseAnimation == nullptr || ppAnimation == nullptr) return false;
    return m_fnReleaseAnimation(ppAnimation) != 0;
}

std::string IUiEffectManagerImpl::GetSupportedTypes() const
{
    const char* types = m_fnGetTypes != nullptr ? m_fnGetTypes() : nullptr;
    return types != nullptr ? std::string(types) : std::string();
}
