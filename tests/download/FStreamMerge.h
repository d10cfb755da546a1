// The merge worker as its tests drive it: one merge run to its end, and
// parts written as consecutive slices of one pattern.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

#include "core/TextHelpers.h"
#include "download/FStream.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

struct _tagOutcome {
    CFStream::MergeMap merged;
    CFStream::FailedSet failed;
};

// Runs one merge and waits for its completion.
inline _tagOutcome Merge(CFStream& stream, const CFStream::MergeJobs& jobs,
                  const std::map<std::wstring, uint64_t>& sizes = {})
{
    std::promise<_tagOutcome> done;
    stream.Start(
        jobs,
        [&done](const CFStream::MergeMap& merged, const CFStream::FailedSet& failed) {
            done.set_value({merged, failed});
        },
        sizes);
    _tagOutcome outcome = done.get_future().get();
    stream.Join();
    return outcome;
}

inline std::wstring W(const std::string& s) { return Utf8ToWide(s); }

class FStreamTest : public ::testing::Test {
protected:
    // Writes parts holding consecutive slices of one pattern; returns the whole.
    std::string WriteParts(const std::string& target, const std::vector<size_t>& sizes,
                           CFStream::MergeJobs& jobs)
    {
        size_t total = 0;
        for (size_t s : sizes) {
            total += s;
        }
        const std::string whole = PatternBytes(total, 7);
        size_t offset = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            const std::string part = target + "_" + std::to_string(i);
            EXPECT_TRUE(WriteFileBytes(part, whole.substr(offset, sizes[i])));
            jobs.emplace(W(target), W(part));
            offset += sizes[i];
        }
        return whole;
    }
    CTempDir m_dir;
    CFStream m_stream;
};
