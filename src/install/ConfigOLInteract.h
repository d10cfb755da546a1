// CConfigOLInteract: the runner of the product's own setup package, run
// silently with the chosen folder, language and consent.
#pragma once

#include <string>

#include "install/OLInteract.h"

// Created by the factory as "CConfigOLInteract"; owned by the hub's install
// queue. Run on the installation thread; ProgressLoop/QueryProgress on
// m_thProgress. They share only m_bStop. The progress file (the hub puts it
// in the run's private folder) is handed to the package as given, and read
// through its copy "<progress file>1" beside it.
class CConfigOLInteract : public IOLInteract {
public:
    using IOLInteract::IOLInteract;
    ~CConfigOLInteract() override;

    bool Run() override;
    double QueryProgress() override;

    // The running product that Run ends first.
    static std::wstring ProductProcessName();
    // The package's parameters for the current install context and the
    // progress file it is to write.
    static std::wstring BuildParameters(const std::wstring& progressFile);
    // The parameters for the given values.
    static std::wstring FormatParameters(const std::wstring& progressFile, const std::wstring& installDir,
                                         const std::wstring& language, bool joinExperience);

    static bool KillProcessByName(const std::wstring& name);

private:
    void ProgressLoop();
};
