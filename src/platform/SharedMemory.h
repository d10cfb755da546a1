// Named inter-process objects for the chainer channel: a shared-memory
// section, auto-reset events and a mutex that survives a dead owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/SystemHeaders.h"

// On Windows, windows.h spells the system's wait results WAIT_TIMEOUT and
// WAIT_FAILED as macros, which would replace CNamedEvent's names below (in
// whichever order the headers come). Code that includes this header and
// needs the system's values spells them out (WAIT_TIMEOUT is 0x102).
#undef WAIT_TIMEOUT
#undef WAIT_FAILED

namespace platform {

// The system name of a Windows-style object name ("TheSectionName" ->
// "/TheSectionName"; on Windows "Local\TheSectionName", this session's
// namespace). When the environment holds TARNWICK_IPC_NAMESPACE, its text is
// put in front ("/<ns>.TheSectionName") so that test runs and their child
// processes can use the fixed names without meeting each other.
std::string SystemObjectName(const std::wstring& name);

// The next value of a process-wide counter that starts at a random value;
// every call gives a new one. Any thread.
uint32_t NextObjectSerial();
// A name of this user's process for one set of channel objects:
// "<base>_<uid>_<pid>_<serial>" (on Windows the uid is the last part of the
// user's SID).
std::wstring UniqueObjectName(const std::wstring& base, uint32_t serial);

// A named shared-memory section mapped read-write. Created by the owner or
// opened by the peer. Create makes a new object only: a name that exists
// already (whoever made it) is neither used nor removed, and Create fails.
// The owner removes its name again when it is closed or destroyed (on
// Windows the name lasts while any process still holds the object open). One
// thread per object.
class CSharedMemory {
public:
    CSharedMemory() = default;
    ~CSharedMemory();
    CSharedMemory(const CSharedMemory&) = delete;
    CSharedMemory& operator=(const CSharedMemory&) = delete;

    bool Create(const std::wstring& name, size_t size);
    bool Open(const std::wstring& name);
    void Close();

    uint8_t* GetView() const { return m_pView; }
    // The size of the mapped region (0 without a view).
    size_t GetSize() const { return m_nSize; }

private:
    uint8_t* m_pView = nullptr;
    size_t m_nSize = 0;
    std::string m_strName;
    bool m_bOwner = false;
    void* m_hSection = nullptr;  // Windows: the section, kept open so its name lasts
};

// An auto-reset event on a named semaphore (on Windows a named auto-reset
// event): Set releases one wait and stays
// set (once) until a wait consumes it. Same ownership rule as above.
class CNamedEvent {
public:
    enum E_WAIT { WAIT_SIGNALED, WAIT_TIMEOUT, WAIT_FAILED };

    CNamedEvent() = default;
    ~CNamedEvent();
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;

    bool Create(const std::wstring& name);
    bool Open(const std::wstring& name);
    void Close();
    bool IsValid() const { return m_pSem != nullptr; }

    bool Set();
    // timeoutMs < 0: no limit.
    E_WAIT Wait(int timeoutMs);

private:
    void* m_pSem = nullptr;  // sem_t*; on Windows the event's HANDLE
    std::string m_strName;
    bool m_bOwner = false;
};

// A process-shared robust mutex in its own named section (on Windows a named
// mutex). A lock whose previous owner died without unlocking counts as taken
// (the mutex is made consistent again). Same ownership rule as above.
class CSharedMutex {
public:
    CSharedMutex() = default;
    ~CSharedMutex();
    CSharedMutex(const CSharedMutex&) = delete;
    CSharedMutex& operator=(const CSharedMutex&) = delete;

    bool Create(const std::wstring& name);
    bool Open(const std::wstring& name);
    void Close();
    bool IsValid() const { return m_memory.GetView() != nullptr || m_hMutex != nullptr; }

    // Waits without limit; true when taken (also after a dead owner).
    bool Lock();
    void Unlock();

private:
    CSharedMemory m_memory;    // the mutex's section; unused on Windows
    void* m_hMutex = nullptr;  // Windows: the mutex's HANDLE
};

}  // namespace platform
