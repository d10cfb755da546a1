// The clipboard's text (CF_UNICODETEXT) and the system folder picker (IFileDialog).
#include "ui/toolkit/win32/Win32System.h"

#include <shobjidl.h>

#include "ui/toolkit/win32/Win32Window.h"

namespace {

// Another program may hold the clipboard for a moment. Opened for a window:
// emptied without one, the clipboard would have no owner and refuse the data.
bool OpenClipboardSoon()
{
    for (int i = 0; i < 10; ++i) {
        if (OpenClipboard(W32LoopWindow())) return true;
        Sleep(10);
    }
    return false;
}

}  // namespace

bool W32SetClipboardText(const std::wstring& sText)
{
    const size_t bytes = (sText.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) return false;
    void* data = GlobalLock(memory);
    if (data == nullptr) {
        GlobalFree(memory);
        return false;
    }
    memcpy(data, sText.c_str(), bytes);
    GlobalUnlock(memory);
    if (!OpenClipboardSoon()) {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    // The clipboard owns the memory once it takes it.
    bool ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    if (!ok) GlobalFree(memory);
    return ok;
}

std::wstring W32GetClipboardText()
{
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboardSoon()) return std::wstring();
    std::wstring text;
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* data = static_cast<const wchar_t*>(GlobalLock(memory))) {
            // Up to the terminator, never past the block.
            size_t max = GlobalSize(memory) / sizeof(wchar_t);
            size_t len = 0;
            while (len < max && data[len] != L'\0') ++len;
            text.assign(data, len);
            GlobalUnlock(memory);
        }
    }
    CloseClipboard();
    return text;
}

std::wstring W32PickFolder(const CW32Window* pOwner, const std::wstring& sTitle)
{
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog))))
        return std::wstring();
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // Only folders with a file-system path count.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    if (!sTitle.empty()) dialog->SetTitle(sTitle.c_str());
    HWND owner = pOwner != nullptr ? static_cast<HWND>(pOwner->GetHandle()) : nullptr;
    if (FAILED(dialog->Show(owner))) return std::wstring();  // cancelled too
    ComPtr<IShellItem> item;
    PWSTR path = nullptr;
    if (FAILED(dialog->GetResult(&item)) || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) ||
        path == nullptr)
        return std::wstring();
    std::wstring result = path;
    CoTaskMemFree(path);
    // "C:\" keeps its separator: "C:" alone names the drive's current folder.
    while (result.size() > 1 && (result.back() == L'\\' || result.back() == L'/') &&
           !(result.size() == 3 && result[1] == L':'))
        result.pop_back();
    return result;
}
