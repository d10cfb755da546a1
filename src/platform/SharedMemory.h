// Named inter-process objects for the chainer channel: a shared-memory
// section, auto-reset events and a mutex that survives a dead owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The system name of a Windows-style object name ("TheSectionName" ->
// "/TheSectionName"). When the environment holds TARNWICK_IPC_NAMESPACE,
// its text is put in front ("/<ns>.TheSectionName") so that test runs and
// their child processes can use the fixed names without meeting each other.
std::string SystemObjectName(const std::wstring& name);

// The next value of a process-wide counter that starts at a random value;
// every call gives a new one. Any thread.
uint32_t NextObjectSerial();
// A name of this user's process for one set of channel objects:
// "<base>_<uid>_<pid>_<serial>".
std::wstring UniqueObjectName(const std::wstring& base, uint32_t serial);

// A named shared-memory section mapped read-write. Created by the owner or
// opened by the peer. Create makes a new object only: a name that exists
// already (whoever made it) is neither used nor removed, and Create fails.
// The owner removes its name again when it is closed or destroyed. One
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
};

// An auto-reset event on a named semaphore: Set releases one wait and stays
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
    void* m_pSem = nullptr;  // sem_t*
    std::string m_strName;
    bool m_bOwner = false;
};

// A process-shared robust mutex in its own named section. A lock whose
// previous owner died without unlocking counts as taken (the mutex is made
// consistent again). Same ownership rule as above.
class CSharedMutex {
public:
    CSharedMutex() = default;
    ~CSharedMutex();
    CSharedMutex(const CSharedMutex&) = delete;
    CSharedMutex& operator=(const CSharedMutex&) = delete;

    bool Create(const std::wstring& name);
    bool Open(const std::wstring& name);
    void Close();
    bool IsValid() const { return m_memory.GetView() != nullptr; }

    // Waits without limit; true when taken (also after a dead owner).
    bool Lock();
    void Unlock();

private:
    CSharedMemory m_memory;
};

}  // namespace platform
