// CCInnosetupOLInteract: the .NET Framework prerequisite runner; runs the
// framework setup as a chained setup and follows it through the chainer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "install/MmioChainer.h"
#include "install/OLInteract.h"
#include "install/ProgressObserver.h"

// Created by the factory as "CCInnosetupOLInteract"; owned by the hub's
// install queue. Everything (Run, observer calls, the callback) runs on the
// hub's installation thread; no progress thread is started. Run creates the
// chainer channel under names of this runner alone (base names
// "TheSectionName"/"TheEventName" with user, process and a counter) and
// does not start the setup when it cannot; the destructor removes them.
class CCInnosetupOLInteract : public IOLInteract,
                              public ChainerSample::MmioChainer,
                              public ChainerSample::IProgressObserver {
public:
    CCInnosetupOLInteract(const std::wstring& file, const std::wstring& progressFile,
                          const std::wstring& argument, const OLProgressCallback& fnProgress);
    ~CCInnosetupOLInteract() override;

    static constexpr uint32_t kMinimumRelease = 379893;

    bool Run() override;
    double QueryProgress() override { return m_fLastProgress.load(); }

    void OnChainerProgress(unsigned char progress) override;
    void OnChainerFinished(ChainerSample::HRESULT result) override;
    uint32_t OnChainerMessage(uint32_t code, const uint8_t* data, uint32_t length) override;

    // Registry test of the installed framework (32-bit view of HKLM).
    static bool IsNetFxReleaseAtLeast(uint32_t minimum);
    // argv of the chained setup for a setup file and the channel's section.
    static std::vector<std::wstring> BuildArgv(const std::wstring& file, const std::wstring& sectionName);

private:
    std::atomic<double> m_fLastProgress{0.0};
};
