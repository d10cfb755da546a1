// CFStream: the merge worker that joins part files into their targets on a
// thread of its own, and a small reader for the head of a text file.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/signals2.hpp>

// Merging. Start() hands over (target path -> part path) pairs; the merge
// thread handles each target in key order, its parts in insertion order:
// several parts are joined into the target (the first renamed onto it, the
// others appended by the kernel where the file system allows, each deleted
// once copied), a lone part is renamed onto the target. Then the completion
// runs once, on the merge thread, and is disconnected.
//
// What the completion learns:
//  - merged: target path -> its last part path, only for targets that were
//    written completely and, when an expected size was given, whose size
//    equals it. Only these may be stamped and installed.
//  - failed: every other target of the jobs (open, read, write or rename
//    failure, a size that is not the planned size, or a target not reached
//    because the merge stopped earlier). A target that failed part-way is
//    deleted; parts not yet copied stay on disk.
//
// Ownership and threads: the merge worker is Singleton<CFStream>; Start() may
// be called from any thread, and joins a previous, finished merge thread
// first. The destructor joins the merge thread. The reader methods belong to
// one thread at a time and use their own stream.
class CFStream {
public:
    using MergeMap = std::map<std::wstring, std::wstring>;
    using MergeJobs = std::multimap<std::wstring, std::wstring>;
    using FailedSet = std::set<std::wstring>;
    using Completion = std::function<void(const MergeMap& merged, const FailedSet& failed)>;

    CFStream() = default;
    ~CFStream();
    CFStream(const CFStream&) = delete;
    CFStream& operator=(const CFStream&) = delete;

    // Starts the merge thread and returns at once. expectedSizes (target ->
    // bytes) is optional; a target listed there must end with that size.
    void Start(const MergeJobs& jobs, Completion completion,
               const std::map<std::wstring, uint64_t>& expectedSizes = {});
    // Waits for the merge thread, if any (tests and tools).
    void Join();

    // Reader: opens a file for reading (closing a previous one).
    bool OpenRead(const std::string& path);
    bool IsOpen() const;
    // Reads up to 128 bytes from the start, cut at the first NUL; returns the
    // number of bytes read, 0 when not open.
    size_t ReadHead(std::string& text);
    void CloseRead();

private:
    void MergeLoop();
    bool MergeParts(const std::wstring& target, const std::vector<std::wstring>& parts);

    std::wstring m_strCurrentTarget;  // merge thread only
    MergeJobs m_mapJobs;
    std::map<std::wstring, uint64_t> m_mapExpectedSize;
    std::thread m_thMerge;
    std::mutex m_mtxStart;  // serialises Start/Join on m_thMerge
    boost::signals2::signal<void(const MergeMap&, const FailedSet&)> m_sigCompletion;
    std::ifstream m_reader;
};
