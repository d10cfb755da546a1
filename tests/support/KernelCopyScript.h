// CKernelCopyScript: replaces the platform layer's in-kernel copy step for one
// scope with a scripted one (short steps, interruptions, a refusal or a
// failure after a number of bytes, an early end), delegating the bytes it does
// copy to the system's step. Header-only; the test links tarnwick_platform.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/FileCopy.h"

// What the scripted step does; the default is the system's behaviour. Made
// by chaining, e.g. _tagCopyScript::FailAfter(4096, EXDEV).StepsOf(512).
struct _tagCopyScript {
    size_t nMaxPerStep = 0;             // a step copies at most this many bytes (0: no bound)
    bool bInterruptEveryOther = false;  // every other step fails with EINTR first
    int64_t nFailAfter = -1;            // once this many bytes are copied, steps fail with nError
    int nError = 0;
    int64_t nEndAfter = -1;       // once this many bytes are copied, steps report the end
    std::string strShrinkOnFail;  // a file cut to half its size at the first failure

    static _tagCopyScript FailAfter(int64_t bytes, int error)
    {
        _tagCopyScript script;
        script.nFailAfter = bytes;
        script.nError = error;
        return script;
    }
    static _tagCopyScript EndAfter(int64_t bytes)
    {
        _tagCopyScript script;
        script.nEndAfter = bytes;
        return script;
    }
    _tagCopyScript StepsOf(size_t bytes) const
    {
        _tagCopyScript script = *this;
        script.nMaxPerStep = bytes;
        return script;
    }
    _tagCopyScript Interrupted() const
    {
        _tagCopyScript script = *this;
        script.bInterruptEveryOther = true;
        return script;
    }
    _tagCopyScript ShrinkingOnFail(const std::string& path) const
    {
        _tagCopyScript script = *this;
        script.strShrinkOnFail = path;
        return script;
    }
};

// What the scripted step saw; read after the copy has ended.
struct _tagCopyTrace {
    int nSteps = 0;
    int nStepsAfterFailure = 0;  // steps asked for after the first failure
    int64_t nCopied = 0;         // bytes the kernel copied
    bool bFailed = false;
};

// Installs the script for the scope of the object (one at a time; the
// copies it steers may run on any thread, but not past the destructor).
class CKernelCopyScript {
public:
    explicit CKernelCopyScript(const _tagCopyScript& script)
    {
        State().script = script;
        State().trace = _tagCopyTrace();
        platform::SetKernelCopyStep(&Step);
    }
    ~CKernelCopyScript() { platform::SetKernelCopyStep(nullptr); }
    CKernelCopyScript(const CKernelCopyScript&) = delete;
    CKernelCopyScript& operator=(const CKernelCopyScript&) = delete;

    const _tagCopyTrace& Trace() const { return State().trace; }

private:
    struct _tagState {
        _tagCopyScript script;
        _tagCopyTrace trace;
    };
    static _tagState& State()
    {
        static _tagState state;
        return state;
    }

    static int64_t Step(intptr_t in, int64_t& inOffset, intptr_t out, int64_t& outOffset, size_t length,
                        int& error)
    {
        const _tagCopyScript& s = State().script;
        _tagCopyTrace& t = State().trace;
        ++t.nSteps;
        if (t.bFailed) {
            ++t.nStepsAfterFailure;
        }
        if (s.bInterruptEveryOther && t.nSteps % 2 == 1) {
            error = EINTR;
            return -1;
        }
        if (s.nFailAfter >= 0 && t.nCopied >= s.nFailAfter) {
            if (!t.bFailed && !s.strShrinkOnFail.empty()) {
                Shrink(s.strShrinkOnFail);
            }
            t.bFailed = true;
            error = s.nError;
            return -1;
        }
        if (s.nEndAfter >= 0 && t.nCopied >= s.nEndAfter) {
            return 0;
        }
        size_t bound = length;
        if (s.nMaxPerStep > 0 && bound > s.nMaxPerStep) {
            bound = s.nMaxPerStep;
        }
        for (int64_t limit : {s.nFailAfter, s.nEndAfter}) {
            if (limit >= 0 && static_cast<int64_t>(bound) > limit - t.nCopied) {
                bound = static_cast<size_t>(limit - t.nCopied);
            }
        }
        const int64_t n = platform::SystemKernelCopyStep(in, inOffset, out, outOffset, bound, error);
        if (n > 0) {
            t.nCopied += n;
        }
        return n;
    }

    // Cuts a file to half its size: a source that shrinks during the copy.
    static void Shrink(const std::string& path)
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            if (::truncate(path.c_str(), st.st_size / 2) != 0) {
                std::perror("truncate");
            }
        }
    }
};
