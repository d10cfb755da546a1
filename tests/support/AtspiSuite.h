// A GoogleTest fixture base for real-window suites that drive programs
// through their accessible trees: the suite's Xvfb display, the process's
// private accessibility buses, and a client for each test.
#pragma once

#include <memory>
#include <string>

#include "support/AtspiBus.h"
#include "support/AtspiClient.h"
#include "support/XvfbSuite.h"

// The process's private buses, started on the first call and ended with the
// process: libatspi stays connected to the bus it met first. Sets skip or
// error (when still empty) as CAtspiBus::Start does.
inline CAtspiBus* StartSharedAtspiBus(std::string& skip, std::string& error)
{
    static CAtspiBus s_bus;
    static std::string s_busSkip, s_busError;
    static const bool s_started = s_bus.Start(s_busSkip, s_busError);
    (void)s_started;
    if (skip.empty()) skip = s_busSkip;
    if (error.empty()) error = s_busError;
    return &s_bus;
}

class CAtspiXvfbSuite : public CXvfbSuite {
protected:
    static void SetUpTestSuite()
    {
        CXvfbSuite::SetUpTestSuite();
        if (!s_skip.empty() || !s_error.empty()) return;
        s_pBus = StartSharedAtspiBus(s_skip, s_error);
    }
    // Programs started from here on inherit the private buses; they need
    // DISPLAY set to the suite's display as every real-window program does.
    void SetUp() override
    {
        CXvfbSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_pClient = std::make_unique<CAtspiClient>();
        ASSERT_TRUE(m_pClient->IsConnected()) << m_pClient->Error();
    }
    void TearDown() override { m_pClient.reset(); }

    inline static CAtspiBus* s_pBus = nullptr;
    std::unique_ptr<CAtspiClient> m_pClient;
};
