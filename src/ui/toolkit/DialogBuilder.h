// CDialogBuilder: builds a control tree from an XML layout file of the resource folder.
#pragma once

#include <string>

#include "ui/toolkit/IDialogBuilderCallback.h"

class CControlUI;
class CPaintManagerUI;

// Used on the thread that will own the tree. The returned root belongs to the
// caller (usually handed to CPaintManagerUI::AttachDialog).
class CDialogBuilder {
public:
    // xml: a file name relative to the resource folder (or an absolute path),
    // or layout text itself when it starts with '<'. With a paint manager the
    // window attributes, fonts and defaults go to it; without one the fonts
    // join the shared font table. Returns null for a missing file, broken XML
    // or a layout without a control; the reason is in GetLastError and on stderr.
    // Unknown attributes are reported on stderr and skipped; unknown elements
    // go to the callback and are skipped (with their children) when it has none.
    CControlUI* Create(const std::wstring& xml, const wchar_t* type = nullptr,
                       IDialogBuilderCallback* pCallback = nullptr, CPaintManagerUI* pManager = nullptr,
                       CControlUI* pParent = nullptr);

    const std::wstring& GetLastError() const { return m_sLastError; }
    // Number of problems (unknown attributes or elements, bad values) seen in the last Create.
    int GetWarningCount() const { return m_nWarnings; }

private:
    std::wstring m_sLastError;
    int m_nWarnings = 0;
};
