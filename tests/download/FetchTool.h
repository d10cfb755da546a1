// The tarnwick-fetch tool run as a user runs it, against the suite's fault
// server, with its output kept in a file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FileUtils.h"
#include "core/TextHelpers.h"
#include "support/ChildProcess.h"
#include "support/FaultServer.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

const std::string kTool = TARNWICK_TEST_FETCH_TOOL;

class FetchToolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start()); }
    int Run(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        return CChildProcess::Run(argv, NextOutputPath(), 120000);
    }
    // A new file for the next run's output. Each run has its own: under wine
    // a finished child's handles may close after its exit is seen, and a
    // file deleted and made again meanwhile would vanish with them.
    std::string NextOutputPath() { return m_log.File("out-" + std::to_string(++m_nRuns) + ".txt"); }
    // What the last run printed, lines ended by "\n" on every system.
    std::string Output()
    {
        std::string text = ReadFileBytes(m_log.File("out-" + std::to_string(m_nRuns) + ".txt"));
        for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
        return text;
    }

    CFaultServer m_server;
    CTempDir m_out;
    CTempDir m_log;
    int m_nRuns = 0;
};
