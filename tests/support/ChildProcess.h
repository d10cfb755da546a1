// A child process started without a shell (posix_spawn; CreateProcess on
// Windows), for test fixtures that drive real programs: nginx, the openssl
// CLI, the tools, the installer itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Owns one child process. Not thread-safe: one thread starts, signals and
// waits. The destructor kills (SIGKILL; TerminateProcess on Windows) and
// reaps a child still running, so no test leaves a process behind.
class CChildProcess {
 public:
  CChildProcess() = default;
  ~CChildProcess();
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  // Starts argv[0] (an absolute path, or a name looked up in PATH) with the
  // given arguments (UTF-8). Standard input is /dev/null (NUL); standard
  // output and error are appended to outputPath, or discarded when it is
  // empty.
  bool Start(const std::vector<std::string>& argv, const std::string& outputPath = "");

  // True while the child has not been reaped and has not exited.
  bool IsRunning();

  // Waits up to timeoutMs (negative: without limit) for the child to end.
  // Returns its exit status, 128 + signal when a signal ended it, or -1 on
  // timeout or when no child was started.
  int Wait(int timeoutMs = -1);

  // Sends a signal to a running child; false when none is running. Windows
  // has no signals: any signal ends the child at once, with the status
  // 128 + signalNumber.
  bool Signal(int signalNumber);
  // Ends a running child at once (SIGKILL, TerminateProcess); false when none
  // is running.
  bool Kill();

  // The system's process id, -1 before a start.
  int64_t Pid() const { return m_nPid; }

  // Runs a program to completion; returns its status as Wait does, -1 when it
  // could not start or did not end within timeoutMs (it is killed then).
  static int Run(const std::vector<std::string>& argv, const std::string& outputPath = "",
                 int timeoutMs = 60000);

 private:
  int64_t m_nPid = -1;
  void* m_pHandle = nullptr;  // the process handle where the system has one (Windows)
  bool m_bReaped = true;
  int m_nStatus = -1;
};

// Full path of a program found on PATH (/usr/bin:/bin without one; on
// Windows the system's search order, ".exe" added), or empty.
std::string FindProgram(const std::string& name);
