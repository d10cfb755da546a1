// Singleton<T>: the lazily created, process-wide owner of a shared object.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

// Instance() builds T on first use (double-checked under the holder's own
// mutex); Release() deletes it, and a later Instance() builds a fresh one.
// Both may be called from any thread. An object still held at process exit
// is deleted when the holder's static storage is destroyed.
template <typename T>
class Singleton {
public:
    static T& Instance()
    {
        Holder& h = GetHolder();
        T* p = h.m_pObject.load(std::memory_order_acquire);
        if (p == nullptr) {
            std::lock_guard<std::mutex> lock(h.m_mutex);
            p = h.m_pObject.load(std::memory_order_relaxed);
            if (p == nullptr) {
                p = new T();
                h.m_pObject.store(p, std::memory_order_release);
            }
        }
        return *p;
    }

    static void Release()
    {
        Holder& h = GetHolder();
        std::lock_guard<std::mutex> lock(h.m_mutex);
        delete h.m_pObject.exchange(nullptr, std::memory_order_acq_rel);
    }

    // True while an object exists (used by shut-down paths that must not
    // create what they are about to release).
    static bool Exists() { return GetHolder().m_pObject.load(std::memory_order_acquire) != nullptr; }

private:
    struct Holder {
        std::atomic<T*> m_pObject{nullptr};
        std::mutex m_mutex;
        ~Holder() { delete m_pObject.exchange(nullptr); }
    };
    static Holder& GetHolder()
    {
        static Holder s_holder;
        return s_holder;
    }
};
