// CDownload: element names to controls for the download window's layout.
#include "ui/Download.h"

#include <cwctype>
#include <string>

#include "ui/AnimLayout.h"
#include "ui/DownloadUI.h"

namespace {

bool EqualsNoCase(const std::wstring& a, const std::wstring& b)
{
    // Strings of different lengths can never match, so they are rejected before the characters are
    // compared.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

}  // namespace

CControlUI* CDownload::CreateControl(const wchar_t* pstrClass)
{
    // A null class name yields no control.
    if (pstrClass == nullptr) return nullptr;
    const std::wstring name = pstrClass;
    if (name == L"DownloadCtrl") return new CDownloadUI();
    // Only the slide area matches in any case; "DownloadCtrl" has to match exactly.
    if (EqualsNoCase(name, L"AnimLayout")) return new AnimLayout();
    return nullptr;
}
