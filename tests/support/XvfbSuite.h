// A GoogleTest fixture base for suites that run real windows: the suite
// shares one Xvfb display, started before its first test and stopped after
// its last; each test gets the X tools on it and a temp folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/TempDir.h"
#include "support/XDisplay.h"

class CXvfbSuite : public testing::Test {
protected:
    // A screen large enough for a window at scale 2.
    static void SetUpTestSuite()
    {
        s_pXvfb = new CXvfbServer();
        s_pXvfb->Start(1600, 1300, s_skip, s_error);
    }
    static void TearDownTestSuite()
    {
        delete s_pXvfb;
        s_pXvfb = nullptr;
    }
    void SetUp() override
    {
        if (!s_skip.empty()) GTEST_SKIP() << s_skip;
        ASSERT_TRUE(s_error.empty()) << s_error;
        m_pX = std::make_unique<CXDisplayTools>(s_pXvfb->Name(), m_dir.Path());
    }
    static const std::string& DisplayName() { return s_pXvfb->Name(); }

    inline static std::string s_skip, s_error;
    inline static CXvfbServer* s_pXvfb = nullptr;
    CTempDir m_dir;
    std::unique_ptr<CXDisplayTools> m_pX;
};
