// Tests of the swappable restart point: the computer is restarted only
// through the restarter in place, so the default is never reached here.
#include <gtest/gtest.h>

#include "platform/Shell.h"

using namespace platform;

namespace {

class CCountingRestarter : public IRestarter {
public:
    bool Restart() override
    {
        ++m_nCalls;
        return m_bResult;
    }
    int m_nCalls = 0;
    bool m_bResult = true;
};

TEST(RestartPointTest, RestartGoesThroughTheSwappablePoint)
{
    CCountingRestarter fake;
    SetRestarter(&fake);
    EXPECT_TRUE(RestartComputer());
    fake.m_bResult = false;
    EXPECT_FALSE(RestartComputer());
    EXPECT_EQ(fake.m_nCalls, 2);
    // A second restarter replaces the first.
    CCountingRestarter other;
    SetRestarter(&other);
    EXPECT_TRUE(RestartComputer());
    EXPECT_EQ(other.m_nCalls, 1);
    EXPECT_EQ(fake.m_nCalls, 2);
    SetRestarter(nullptr);
}

}  // namespace
