// Running a child process to completion, on top of each system's
// CChildProcess (posix/, win32/).
#include "support/ChildProcess.h"

int CChildProcess::Run(const std::vector<std::string>& argv, const std::string& outputPath,
                       int timeoutMs) {
  CChildProcess child;
  if (!child.Start(argv, outputPath)) return -1;
  int nStatus = child.Wait(timeoutMs);
  if (nStatus == -1 && child.IsRunning()) {
    child.Kill();
    child.Wait(-1);
    return -1;
  }
  return nStatus;
}
