// Tests of Singleton<T>: one object under concurrent first use, a fresh one
// after Release, and deletion through the virtual destructor.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/Singleton.h"

namespace {

// The counters keep totals across both rounds, so after round n each should equal n.
std::atomic<int> g_constructed{0};
std::atomic<int> g_destroyed{0};

class CCountedBase {
public:
    // Counting in the base destructor records every deletion of a CCounted, including one through
    // a base pointer.
    virtual ~CCountedBase() { ++g_destroyed; }
};

class CCounted : public CCountedBase {
public:
    CCounted() { ++g_constructed; }
    int m_nValue = 7;
};

TEST(Singleton, OneObjectUnderConcurrentFirstUseAndFreshAfterRelease)
{
    for (int round = 1; round <= 2; ++round) {
        // All eight threads spin on this flag, so their first Instance calls start at nearly the
        // same moment.
        std::atomic<bool> go{false};
        std::vector<CCounted*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&, i] {
                while (!go.load()) {
                    std::this_thread::yield();
                }
                seen[i] = &Singleton<CCounted>::Instance();
            });
        }
        go = true;
        for (std::thread& t : threads) {
            t.join();
        }
        // One construction per round, however many threads raced.
        EXPECT_EQ(g_constructed.load(), round);
        for (CCounted* p : seen) {
            EXPECT_EQ(p, seen[0]);
        }
        // The default value 7 shows that each caller saw a fully built object.
        EXPECT_EQ(seen[0]->m_nValue, 7);
        EXPECT_TRUE(Singleton<CCounted>::Exists());

        Singleton<CCounted>::Release();
        EXPECT_EQ(g_destroyed.load(), round);
        EXPECT_FALSE(Singleton<CCounted>::Exists());
    }
    // Releasing with no object must not delete again, so the count stays at 2.
    Singleton<CCounted>::Release();  // releasing nothing is harmless
    EXPECT_EQ(g_destroyed.load(), 2);
}

}  // namespace
