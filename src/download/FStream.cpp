// CFStream: the merge thread (rename for a lone part, kernel-side append for
// the others) and the small head-of-file reader.
#include "download/FStream.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/FileUtils.h"
#include "core/TextHelpers.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/TestHooks.h"

CFStream::~CFStream()
{
    Join();
    CloseRead();
}

void CFStream::Start(const MergeJobs& jobs, Completion completion,
                     const std::map<std::wstring, uint64_t>& expectedSizes)
{
    std::lock_guard<std::mutex> lock(m_mtxStart);
    if (m_thMerge.joinable()) {
        // A previous merge has called its completion; it ends right after.
        m_thMerge.join();
    }
    m_mapJobs = jobs;
    m_mapExpectedSize = expectedSizes;
    m_sigCompletion.disconnect_all_slots();
    if (completion) {
        m_sigCompletion.connect(completion);
    }
    m_thMerge = std::thread(&CFStream::MergeLoop, this);
}

void CFStream::Join()
{
    std::lock_guard<std::mutex> lock(m_mtxStart);
    // The merge thread never waits for anything but the file system.
    if (m_thMerge.joinable()) {
        m_thMerge.join();
    }
}

void CFStream::MergeLoop()
{
    // TARNWICK_TEST_MERGE_DELAY_MS: the merge waits this long before it
    // starts, so that tests can act while the window shows the merge.
    if (const char* delay = TARNWICK_TEST_ENV("TARNWICK_TEST_MERGE_DELAY_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(delay)));
    MergeMap merged;
    FailedSet failed;
    bool stopped = false;
    for (auto it = m_mapJobs.begin(); it != m_mapJobs.end();) {
        const std::wstring target = it->first;
        std::vector<std::wstring> parts;
        for (; it != m_mapJobs.end() && it->first == target; ++it) {
            parts.push_back(it->second);
        }
        if (stopped) {
            failed.insert(target);
            continue;
        }
        m_strCurrentTarget = target;
        bool ok = false;
        if (parts.size() > 1) {
            ok = MergeParts(target, parts);
            // After a failed copy the merge ends, as the remaining parts may
            // share the cause (a full disk, a vanished folder).
            stopped = !ok;
        } else {
            RemoveFile(target);
            ok = RenameFile(parts.front(), target);
        }
        const auto expected = m_mapExpectedSize.find(target);
        if (ok && expected != m_mapExpectedSize.end()) {
            ok = GetFileSize64(target) == static_cast<int64_t>(expected->second);
        }
        if (ok) {
            merged[target] = parts.back();
        } else {
            // A partial or wrong-sized file must never pass for the download.
            RemoveFile(target);
            failed.insert(target);
        }
    }
    m_sigCompletion(merged, failed);
    m_sigCompletion.disconnect_all_slots();
}

bool CFStream::MergeParts(const std::wstring& target, const std::vector<std::wstring>& parts)
{
    const std::string targetUtf8 = WideToUtf8(target);
    size_t next = 0;
    // The first part becomes the target by a rename, so its bytes are never
    // copied; the others are appended to it in order.
    if (RenameFile(parts.front(), target)) {
        next = 1;
    } else {
        FILE* file = platform::OpenFile(target, "wb");
        if (file == nullptr) {
            return false;
        }
        std::fclose(file);
    }
    for (; next < parts.size(); ++next) {
        if (!platform::AppendFile(targetUtf8, WideToUtf8(parts[next]))) {
            return false;
        }
        RemoveFile(parts[next]);
    }
    return true;
}

bool CFStream::OpenRead(const std::string& path)
{
    CloseRead();
    m_reader.clear();
    m_reader.open(path, std::ios::in);
    return m_reader.is_open();
}

bool CFStream::IsOpen() const { return m_reader.is_open(); }

size_t CFStream::ReadHead(std::string& text)
{
    if (!m_reader.is_open()) {
        return 0;
    }
    m_reader.clear();
    m_reader.seekg(0, std::ios::beg);
    char head[128];
    m_reader.read(head, sizeof(head));
    const size_t count = static_cast<size_t>(m_reader.gcount());
    text.assign(head, count);
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    return count;
}

void CFStream::CloseRead()
{
    if (m_reader.is_open()) {
        m_reader.close();
    }
}
