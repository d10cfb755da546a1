// Spawning, waiting for and killing child processes of the test fixtures with
// posix_spawn and waitpid.
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

// Declared here so posix_spawnp hands the child the test's current environment, which is how a
// value set by a CScopedEnv just before Start reaches the child.
extern char** environ;

// A child still running when the object goes is killed and then reaped with an unbounded wait, so
// no zombie process outlives the object.
CChildProcess::~CChildProcess() {
  if (IsRunning()) {
    Kill();
    Wait(-1);
  }
}

// Refuses an empty argv, or a second start while the previous child still runs; the char pointers
// point into argv's strings, which live until posix_spawnp has returned.
bool CChildProcess::Start(const std::vector<std::string>& argv, const std::string& outputPath) {
  if (argv.empty() || IsRunning()) return false;
  std::vector<char*> vecArgs;
  for (const std::string& arg : argv) vecArgs.push_back(const_cast<char*>(arg.c_str()));
  vecArgs.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets stdin from /dev/null and stdout opened for appending, with stderr duplicated
  // onto it, so repeated runs into one file add to it instead of overwriting it.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const char* pszOut = outputPath.empty() ? "/dev/null" : outputPath.c_str();
  posix_spawn_file_actions_addopen(&actions, 1, pszOut, O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);

  pid_t nPid = -1;
  // posix_spawnp reports failure by its return value, not errno; on failure the object's pid and
  // status are left as they were.
  const int nErr = posix_spawnp(&nPid, vecArgs[0], &actions, nullptr, vecArgs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (nErr != 0) return false;
  m_nPid = nPid;
  m_bReaped = false;
  m_nStatus = -1;
  return true;
}

// Polls with WNOHANG and records the end once. After that m_bReaped keeps waitpid from being
// called again on a pid the system may reuse. The status is the exit code, or 128 plus the signal:
// a SIGKILL (9) gives 137.
bool CChildProcess::IsRunning() {
  if (m_bReaped || m_nPid <= 0) return false;
  int nStatus = 0;
  pid_t nDone = waitpid(static_cast<pid_t>(m_nPid), &nStatus, WNOHANG);
  if (nDone == 0) return true;
  m_bReaped = true;
  if (nDone == m_nPid) {
    m_nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
  }
  return false;
}

// Polls IsRunning every 5 ms. A negative timeout waits without limit; -1 comes back on timeout or
// when nothing was started.
int CChildProcess::Wait(int timeoutMs) {
  if (m_nPid <= 0) return -1;
  auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (IsRunning()) {
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= tEnd) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return m_nStatus;
}

// Sends nothing to a child already reaped, so Kill on a finished child returns false.
bool CChildProcess::Signal(int signalNumber) {
  if (!IsRunning()) return false;
  return kill(static_cast<pid_t>(m_nPid), signalNumber) == 0;
}

bool CChildProcess::Kill() { return Signal(SIGKILL); }

// Tries each PATH entry in turn, or /usr/bin then /bin when PATH is unset: with PATH "/a:/b" it
// checks "/a/name" then "/b/name". Returns the first executable candidate, or an empty string.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}
