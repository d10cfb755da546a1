// UI Automation's provider functions from uiautomationcore.dll, looked up
// once from the system folder.
#include "ui/toolkit/win32/Win32UiaApi.h"

namespace {

template <typename T>
void Take(HMODULE module, const char* szName, T& fn)
{
    fn = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, szName)));
}

_tagW32UiaImports Load()
{
    _tagW32UiaImports imports;
    // From the system folder only: a DLL of that name beside the program is
    // never picked up.
    HMODULE module = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return imports;
    // Kept loaded for the process: providers handed out call into it.
    Take(module, "UiaReturnRawElementProvider", imports.ReturnRawElementProvider);
    Take(module, "UiaHostProviderFromHwnd", imports.HostProviderFromHwnd);
    Take(module, "UiaRaiseAutomationEvent", imports.RaiseAutomationEvent);
    Take(module, "UiaRaiseAutomationPropertyChangedEvent", imports.RaisePropertyChangedEvent);
    Take(module, "UiaClientsAreListening", imports.ClientsAreListening);
    Take(module, "UiaDisconnectProvider", imports.DisconnectProvider);
    return imports;
}

}  // namespace

const _tagW32UiaImports& W32UiaImports()
{
    // A function-local static: made once, safely, whichever thread asks first.
    static const _tagW32UiaImports imports = Load();
    return imports;
}
