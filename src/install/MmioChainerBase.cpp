// The installer's access to the chainer record and the wait loop that turns
// the chained setup's reports into observer calls.
#include "install/MmioChainerBase.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace ChainerSample {

namespace {

// Scoped hold of the shared mutex; a mutex that cannot be taken (missing)
// leaves the access unguarded, which only happens without a view as well.
class CRecordLock {
public:
    explicit CRecordLock(platform::CSharedMutex& mutex) : m_mutex(mutex), m_bHeld(mutex.Lock()) {}
    ~CRecordLock() { Release(); }
    void Release()
    {
        if (m_bHeld) m_mutex.Unlock();
        m_bHeld = false;
    }

private:
    platform::CSharedMutex& m_mutex;
    bool m_bHeld;
};

template <typename T>
T Load(const uint8_t* view, size_t offset)
{
    T value;
    std::memcpy(&value, view + offset, sizeof(T));
    return value;
}

template <typename T>
void Store(uint8_t* view, size_t offset, T value)
{
    std::memcpy(view + offset, &value, sizeof(T));
}

}  // namespace

MmioChainerBase::~MmioChainerBase()
{
    m_pView = nullptr;
    m_nSize = 0;
    m_eventSetup.Close();
    m_eventAnswer.Close();
    m_mutex.Close();
}

bool MmioChainerBase::InitSection(const std::wstring& eventName)
{
    if (!m_eventSetup.Create(eventName) || !m_eventAnswer.Create(eventName + kAnswerEventSuffix) ||
        !m_mutex.Create(eventName + kMutexSuffix))
        return false;
    if (!Covers(kOffMessageData)) return false;
    CRecordLock lock(m_mutex);
    uint8_t* v = m_pView;
    // The event name, NUL-terminated, at most 260 characters with the NUL.
    std::memset(v + kOffEventName, 0, kTextChars * 2);
    const size_t chars = std::min(eventName.size(), kTextChars - 1);
    for (size_t i = 0; i < chars; ++i)
        Store<uint16_t>(v, kOffEventName + i * 2, static_cast<uint16_t>(eventName[i]));
    Store<uint8_t>(v, kOffDownloadFinished, 0);
    Store<uint8_t>(v, kOffInstallFinished, 0);
    Store<uint8_t>(v, kOffDownloadAbort, 0);
    Store<uint8_t>(v, kOffInstallAbort, 0);
    Store<HRESULT>(v, kOffDownloadResult, E_PENDING);
    Store<HRESULT>(v, kOffInstallResult, E_PENDING);
    Store<HRESULT>(v, kOffInternalError, S_OK);
    Store<uint8_t>(v, kOffDownloadProgress, 0);
    Store<uint8_t>(v, kOffInstallProgress, 0);
    Store<uint8_t>(v, kOffVersion, 1);
    Store<uint32_t>(v, kOffMessageCode, 0);
    Store<uint32_t>(v, kOffMessageAnswer, 0);
    Store<uint32_t>(v, kOffMessageLength, 0);
    return true;
}

bool MmioChainerBase::IsSetupDone()
{
    if (!Covers(kOffInstallFinished + 1)) return true;
    CRecordLock lock(m_mutex);
    return Load<uint8_t>(m_pView, kOffDownloadFinished) != 0 &&
           Load<uint8_t>(m_pView, kOffInstallFinished) != 0;
}

unsigned char MmioChainerBase::ReadProgress()
{
    if (!Covers(kOffInstallProgress + 1)) return 255;
    CRecordLock lock(m_mutex);
    const unsigned d = Load<uint8_t>(m_pView, kOffDownloadProgress);
    const unsigned i = Load<uint8_t>(m_pView, kOffInstallProgress);
    return static_cast<unsigned char>((d + i) / 2);
}

HRESULT MmioChainerBase::ReadResult()
{
    if (!Covers(kOffInstallResult + 4)) return 1;
    CRecordLock lock(m_mutex);
    const HRESULT install = Load<HRESULT>(m_pView, kOffInstallResult);
    return install != 0 ? install : Load<HRESULT>(m_pView, kOffDownloadResult);
}

HRESULT MmioChainerBase::ReadInternalError()
{
    if (!Covers(kOffInternalError + 4)) return 1;
    CRecordLock lock(m_mutex);
    return Load<HRESULT>(m_pView, kOffInternalError);
}

void MmioChainerBase::ReadMessage(uint32_t& code, std::unique_ptr<uint8_t[]>& data, uint32_t& length)
{
    if (!Covers(kOffMessageData)) return;
    CRecordLock lock(m_mutex);
    code = Load<uint32_t>(m_pView, kOffMessageCode);
    data.reset();
    length = 0;
    if (code == 0) return;
    const uint32_t announced = Load<uint32_t>(m_pView, kOffMessageLength);
    // Data announced beyond the region is not copied: the observer gets an
    // empty message (the answer is still sent).
    if (Covers(kOffMessageData + static_cast<size_t>(announced))) {
        data.reset(new uint8_t[announced > 0 ? announced : 1]);
        if (announced > 0) std::memcpy(data.get(), m_pView + kOffMessageData, announced);
        length = announced;
    }
}

void MmioChainerBase::SendResponse(uint32_t answer)
{
    if (!Covers(kOffMessageAnswer + 4)) return;
    CRecordLock lock(m_mutex);
    Store<uint32_t>(m_pView, kOffMessageCode, 0);
    Store<uint32_t>(m_pView, kOffMessageAnswer, answer);
    lock.Release();
    m_eventAnswer.Set();
}

HRESULT MmioChainerBase::WaitForSetup(platform::CProcess& process, IProgressObserver& observer)
{
    while (!IsSetupDone()) {
        // The process is tested first, as the first handle of a wait on
        // both; an event wait without a valid event still takes its 100 ms.
        if (process.TryWait()) {
            if (!IsSetupDone()) {
                HRESULT r = ReadResult();
                if (r == E_PENDING) r = E_FAIL;
                observer.OnChainerFinished(r);
                return r;
            }
            break;
        }
        platform::CNamedEvent::E_WAIT w = m_eventSetup.Wait(100);
        if (w == platform::CNamedEvent::WAIT_FAILED)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (w != platform::CNamedEvent::WAIT_SIGNALED) continue;
        observer.OnChainerProgress(ReadProgress());
        uint32_t code = 0, length = 0;
        std::unique_ptr<uint8_t[]> data;
        ReadMessage(code, data, length);
        if (code != 0) SendResponse(observer.OnChainerMessage(code, data.get(), length));
    }
    const HRESULT r = ReadResult();
    observer.OnChainerFinished(r);
    return r;
}

}  // namespace ChainerSample
