// Linux programs run from a Windows test under wine. Wine starts a Linux
// program from CreateProcess but cannot wait for it (no usable handle, no
// exit code), so each command runs in /bin/sh, which leaves its exit status
// in a file (written under a temporary name, then renamed, so that it is
// complete when seen) that this side polls for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// text as one shell word, whatever it holds (single quotes).
std::string LinuxShellQuote(const std::string& text);
// The words quoted and joined: a command that runs words[0] without any
// shell expansion of the words.
std::string LinuxShellWords(const std::vector<std::string>& words);

// Runs shellCommand with /bin/sh -c (standard input /dev/null). Returns its
// exit status, or -1 when it could not be started or has not ended within
// timeoutMs (it is left running then). Standard output and error go to
// *output when given, else nowhere.
int RunLinuxCommand(const std::string& shellCommand, int timeoutMs = 60000, std::string* output = nullptr);

// A long-running Linux program started in the background by a shell, known
// by its Linux process id. It is ended when this process ends too, however
// that happens, and by the destructor.
class CLinuxDaemon {
public:
    CLinuxDaemon() = default;
    ~CLinuxDaemon();
    CLinuxDaemon(const CLinuxDaemon&) = delete;
    CLinuxDaemon& operator=(const CLinuxDaemon&) = delete;

    // Runs words (quoted as LinuxShellWords does); standard output and error
    // are appended to outputPath (a Linux path). False when no process id
    // came back.
    bool Start(const std::vector<std::string>& words, const std::string& outputPath);
    // True while the process exists and is not a zombie.
    bool IsRunning();
    // SIGTERM, then SIGKILL after graceMs; returns once it has ended.
    void Stop(int graceMs = 5000);
    void Kill() { Stop(0); }
    int64_t Pid() const { return m_nPid; }

private:
    int64_t m_nPid = -1;
};
