// CDownload: the builder callback of the download window's layout: its two
// own elements, the progress panel and the slide area.
#pragma once

#include "ui/toolkit/IDialogBuilderCallback.h"

// Stateless; used on the thread that builds the layout. The controls it
// returns belong to the tree being built.
class CDownload : public IDialogBuilderCallback {
public:
    // "DownloadCtrl" (exactly): a CDownloadUI; "AnimLayout" (any case): an
    // AnimLayout on the process-wide effect manager; anything else: null.
    CControlUI* CreateControl(const wchar_t* pstrClass) override;
};
