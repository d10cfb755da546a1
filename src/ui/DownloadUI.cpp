// CDownloadUI: building and filling a progress row; the panel's accessible name.
#include "ui/DownloadUI.h"

#include <cwchar>

#include "core/LanguageText.h"
#include "core/Singleton.h"
#include "ui/toolkit/DialogBuilder.h"
#include "ui/toolkit/ProgressUI.h"

namespace {

constexpr const wchar_t* kRowLayout = L"Download_SubUI.xml";

void SetChildText(CContainerUI* row, int index, const std::wstring& text)
{
    // A row whose sub-layout lacks the child at this position is left as it is, so a sparser
    // layout still builds.
    if (CControlUI* child = row->GetItemAt(index)) child->SetText(text);
}

std::wstring FormatTime(int hours, int minutes, int seconds)
{
    wchar_t buffer[32];
    // The size is given in wide characters, not bytes, and each field is padded to two digits, so
    // 1, 5, 9 gives "01:05:09".
    std::swprintf(buffer, sizeof(buffer) / sizeof(buffer[0]), L"%02d:%02d:%02d", hours, minutes, seconds);
    return buffer;
}

}  // namespace

CControlUI* CDownloadUI::AddProgressRow(const std::wstring& rowName)
{
    CDialogBuilder builder;
    CControlUI* built = builder.Create(kRowLayout);
    if (built == nullptr) return nullptr;
    built->SetName(rowName);
    // A root control that is not a container is still named and added, but none of its children
    // are filled.
    if (auto* row = dynamic_cast<CContainerUI*>(built)) {
        SetChildText(row, ROW_STATUS, Singleton<CLanguageText>::Instance().Translate(L"Downloading..."));
        if (CControlUI* bar = row->GetItemAt(ROW_PROGRESS)) {
            // Only a child that answers the "Progress" interface is reset to 0.
            if (auto* progress = dynamic_cast<CProgressUI*>(bar->GetInterface(L"Progress")))
                progress->SetValue(0);
        }
        SetChildText(row, ROW_REMAINING, FormatTime(0, 0, 0));
        SetChildText(row, ROW_SPEED, L"0KB/s");
        SetChildText(row, ROW_PERCENT, L"0%");
    }
    Add(built);
    return built;
}

std::wstring CDownloadUI::GetAccessibleText() const
{
    // The result is empty when the panel has no first row, when that row is not a container, or
    // when it has no status child.
    const auto* row = dynamic_cast<const CContainerUI*>(GetItemAt(0));
    const CControlUI* status = row != nullptr ? row->GetItemAt(ROW_STATUS) : nullptr;
    return status != nullptr ? status->GetAccessibleName() : std::wstring();
}
