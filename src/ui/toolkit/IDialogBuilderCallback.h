// IDialogBuilderCallback: creates controls for layout element names the toolkit does not know.
#pragma once

class CControlUI;

// Called by CDialogBuilder on the building thread; a returned control is owned
// by the tree being built. Null skips the element (and its children).
class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(const wchar_t* pstrClass) = 0;
};
