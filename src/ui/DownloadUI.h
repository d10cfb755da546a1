// CDownloadUI: the download window's progress panel, a container that builds
// its progress rows from the sub-layout Download_SubUI.xml.
#pragma once

#include <string>

#include "ui/toolkit/ContainerUI.h"

// The children of a progress row, by position.
enum E_ROW_CHILD { ROW_STATUS = 0, ROW_PROGRESS, ROW_REMAINING, ROW_SPEED, ROW_PERCENT };

// A plain container to the layout (class name and interfaces of one); made
// by CDownload for the layout element "DownloadCtrl". Owned by its parent;
// window thread only.
class CDownloadUI : public CContainerUI {
public:
    // Builds one row from Download_SubUI.xml, names it rowName, fills its
    // five children by position (status "Downloading..." in the chosen
    // language, the progress bar at 0, remaining time "00:00:00", speed
    // "0KB/s", "0%"; each only when there) and appends it to the panel, so
    // that it joins the panel's window. Returns the row, or null (and nothing
    // added) when the sub-layout cannot be built.
    CControlUI* AddProgressRow(const std::wstring& rowName);

protected:
    // To a screen reader the download page is a panel named by what it is
    // doing: the status line of its first row ("Downloading...",
    // "Installing..."), unless the layout names it.
    E_ACCROLE GetClassAccessibleRole() const override { return ACCROLE_PANEL; }
    std::wstring GetAccessibleText() const override;
};
