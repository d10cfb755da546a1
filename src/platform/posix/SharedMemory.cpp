// POSIX backend of the named inter-process objects: shm_open sections,
// named semaphores used as auto-reset events, and a robust pthread mutex.
#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/ObjectNameParts.h"

namespace platform {

namespace detail {

std::string ObjectNamePrefix() { return "/"; }
unsigned long CurrentUserNumber() { return static_cast<unsigned long>(geteuid()); }
unsigned long CurrentProcessNumber() { return static_cast<unsigned long>(getpid()); }

}  // namespace detail

// ---- CSharedMemory ----

CSharedMemory::~CSharedMemory() { Close(); }

bool CSharedMemory::Create(const std::wstring& name, size_t size)
{
    Close();
    if (name.empty() || size == 0) return false;
    const std::string sys = SystemObjectName(name);
    // O_EXCL: an existing object of the name is someone else's (or a dead
    // owner's) and stays as it is.
    const int fd = shm_open(sys.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        shm_unlink(sys.c_str());
        return false;
    }
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (view == MAP_FAILED) {
        shm_unlink(sys.c_str());
        return false;
    }
    m_pView = static_cast<uint8_t*>(view);
    m_nSize = size;
    m_strName = sys;
    m_bOwner = true;
    return true;
}

bool CSharedMemory::Open(const std::wstring& name)
{
    Close();
    if (name.empty()) return false;
    const std::string sys = SystemObjectName(name);
    const int fd = shm_open(sys.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0) {
        close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (view == MAP_FAILED) return false;
    m_pView = static_cast<uint8_t*>(view);
    m_nSize = size;
    m_strName = sys;
    m_bOwner = false;
    return true;
}

void CSharedMemory::Close()
{
    if (m_pView != nullptr) munmap(m_pView, m_nSize);
    if (m_bOwner && !m_strName.empty()) shm_unlink(m_strName.c_str());
    m_pView = nullptr;
    m_nSize = 0;
    m_strName.clear();
    m_bOwner = false;
}

// ---- CNamedEvent ----

CNamedEvent::~CNamedEvent() { Close(); }

bool CNamedEvent::Create(const std::wstring& name)
{
    Close();
    if (name.empty()) return false;
    const std::string sys = SystemObjectName(name);
    sem_t* sem = sem_open(sys.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (sem == SEM_FAILED) return false;
    m_pSem = sem;
    m_strName = sys;
    m_bOwner = true;
    return true;
}

bool CNamedEvent::Open(const std::wstring& name)
{
    Close();
    if (name.empty()) return false;
    const std::string sys = SystemObjectName(name);
    sem_t* sem = sem_open(sys.c_str(), 0);
    if (sem == SEM_FAILED) return false;
    m_pSem = sem;
    m_strName = sys;
    m_bOwner = false;
    return true;
}

void CNamedEvent::Close()
{
    if (m_pSem != nullptr) sem_close(static_cast<sem_t*>(m_pSem));
    if (m_bOwner && !m_strName.empty()) sem_unlink(m_strName.c_str());
    m_pSem = nullptr;
    m_strName.clear();
    m_bOwner = false;
}

bool CNamedEvent::Set()
{
    if (m_pSem == nullptr) return false;
    sem_t* sem = static_cast<sem_t*>(m_pSem);
    // An event that is already set stays set once: no second count. Two
    // setters racing here may leave a count of 2; the extra wake-up is
    // harmless to a waiter that re-reads the shared record.
    int value = 0;
    if (sem_getvalue(sem, &value) == 0 && value > 0) return true;
    return sem_post(sem) == 0;
}

CNamedEvent::E_WAIT CNamedEvent::Wait(int timeoutMs)
{
    if (m_pSem == nullptr) return WAIT_FAILED;
    sem_t* sem = static_cast<sem_t*>(m_pSem);
    if (timeoutMs < 0) {
        int r;
        do {
            r = sem_wait(sem);
        } while (r != 0 && errno == EINTR);
        return r == 0 ? WAIT_SIGNALED : WAIT_FAILED;
    }
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (sem_clockwait(sem, CLOCK_MONOTONIC, &deadline) == 0) return WAIT_SIGNALED;
        if (errno == EINTR) continue;
        return errno == ETIMEDOUT ? WAIT_TIMEOUT : WAIT_FAILED;
    }
}

// ---- CSharedMutex ----

CSharedMutex::~CSharedMutex() { Close(); }

bool CSharedMutex::Create(const std::wstring& name)
{
    if (!m_memory.Create(name, sizeof(pthread_mutex_t))) return false;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    const int rc = pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(m_memory.GetView()), &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        m_memory.Close();
        return false;
    }
    return true;
}

bool CSharedMutex::Open(const std::wstring& name)
{
    if (!m_memory.Open(name)) return false;
    if (m_memory.GetSize() < sizeof(pthread_mutex_t)) {
        m_memory.Close();
        return false;
    }
    return true;
}

void CSharedMutex::Close()
{
    // The owner does not destroy the mutex: a peer may still have it mapped;
    // the memory goes away with the last mapping.
    m_memory.Close();
}

bool CSharedMutex::Lock()
{
    if (!IsValid()) return false;
    auto* mutex = reinterpret_cast<pthread_mutex_t*>(m_memory.GetView());
    const int rc = pthread_mutex_lock(mutex);
    if (rc == 0) return true;
    if (rc == EOWNERDEAD) {
        // The holder died inside its critical section; the record may be
        // half-written, which every reader tolerates. Take it over.
        pthread_mutex_consistent(mutex);
        return true;
    }
    return false;
}

void CSharedMutex::Unlock()
{
    if (IsValid()) pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(m_memory.GetView()));
}

}  // namespace platform
