// ChainerSample::MmioChainerBase: the installer's side of the chainer
// section (record access under the shared mutex, and the wait loop).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "install/ChainerLayout.h"
#include "install/ProgressObserver.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"

namespace ChainerSample {

// Owned by its runner and used by one thread (the hub's installation
// thread). Every record access takes the shared mutex (a dead holder counts
// as released) and first checks that the mapped region covers the bytes
// touched; otherwise the operation gives its fallback value.
class MmioChainerBase {
public:
    MmioChainerBase() = default;
    virtual ~MmioChainerBase();
    MmioChainerBase(const MmioChainerBase&) = delete;
    MmioChainerBase& operator=(const MmioChainerBase&) = delete;

    // Creates both events and the mutex (new objects only) and writes the
    // initial record into the view. False when an object cannot be created
    // or there is no view; what was created is left for the owner's Close.
    bool InitSection(const std::wstring& eventName);

    bool IsSetupDone();            // fallback true
    unsigned char ReadProgress();  // fallback 255
    HRESULT ReadResult();          // fallback 1
    HRESULT ReadInternalError();   // fallback 1
    // code 0: no message. data is null unless code is set and the data fits
    // in the region; length is the announced length (0 when data is null).
    void ReadMessage(uint32_t& code, std::unique_ptr<uint8_t[]>& data, uint32_t& length);
    void SendResponse(uint32_t answer);

    // Turns the setup's reports into observer calls until both phases are
    // finished or the process ends; returns the result given to the
    // observer's OnChainerFinished.
    HRESULT WaitForSetup(platform::CProcess& process, IProgressObserver& observer);

protected:
    bool Covers(size_t end) const { return m_pView != nullptr && end <= m_nSize; }

    platform::CSharedMemory m_section;
    platform::CNamedEvent m_eventSetup;
    platform::CNamedEvent m_eventAnswer;
    platform::CSharedMutex m_mutex;
    uint8_t* m_pView = nullptr;
    size_t m_nSize = 0;
};

}  // namespace ChainerSample
