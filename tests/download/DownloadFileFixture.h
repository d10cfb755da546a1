// Segments of the download engine against the suite's fault server, with
// their part files in a temp folder.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/TextHelpers.h"
#include "download/DownloadFile.h"
#include "download/HttpTransfer.h"
#include "support/FaultServer.h"
#include "support/TempDir.h"

inline constexpr uint64_t kSeed = 3;

class DownloadFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start()); }
    void TearDown() override
    {
        SetSegmentTimeouts(180, 5);
        m_server.Stop();
    }

    std::shared_ptr<CDownloadFile> MakeSegment(const std::string& path, uint32_t offset, uint32_t length,
                                               uint32_t segmentSize, const std::string& name = "file.bin")
    {
        auto segment = std::make_shared<CDownloadFile>(m_server.Url(path), Utf8ToWide(m_dir.File(name)));
        segment->SetRange(offset, length, segmentSize);
        return segment;
    }

    static std::string Part(const CDownloadFile& segment) { return WideToUtf8(segment.GetPartPath()); }
    // Runs a short segment whose part path `block` made unwritable.
    void ExpectUnwritablePartGivesUp(const std::function<bool(const std::string& part)>& block);

    CFaultServer m_server;
    CTempDir m_dir;
};
