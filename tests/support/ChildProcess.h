// A child process started with posix_spawn (never through a shell), for test
// fixtures that drive real programs: nginx, the openssl CLI, the tools.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Owns one child process. Not thread-safe: one thread starts, signals and
// waits. The destructor kills (SIGKILL) and reaps a child still running, so
// no test leaves a process behind.
class CChildProcess {
 public:
  CChildProcess() = default;
  ~CChildProcess();
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  // Starts argv[0] (an absolute path, or a name looked up in PATH) with the
  // given arguments. Standard input is /dev/null; standard output and error
  // are appended to outputPath, or discarded when it is empty.
  bool Start(const std::vector<std::string>& argv, const std::string& outputPath = "");

  // True while the child has not been reaped and has not exited.
  bool IsRunning();

  // Waits up to timeoutMs (negative: without limit) for the child to end.
  // Returns its exit status, 128 + signal when a signal ended it, or -1 on
  // timeout or when no child was started.
  int Wait(int timeoutMs = -1);

  // Sends a signal to a running child; false when none is running.
  bool Signal(int signalNumber);

  pid_t Pid() const { return m_nPid; }

  // Runs a program to completion; returns its status as Wait does, -1 when it
  // could not start or did not end within timeoutMs (it is killed then).
  static int Run(const std::vector<std::string>& argv, const std::string& outputPath = "",
                 int timeoutMs = 60000);

 private:
  pid_t m_nPid = -1;
  bool m_bReaped = true;
  int m_nStatus = -1;
};

// Full path of a program found on PATH (/usr/bin:/bin without one), or empty.
std::string FindProgram(const std::string& name);
