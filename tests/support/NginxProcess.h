// What the nginx fixture needs of the system: nginx and the openssl CLI run
// as Linux programs (directly on Linux, on the Linux side of wine on
// Windows), the paths those programs are given, and the host name HTTPS
// clients must use. posix/ and win32/ implement it.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CNginxProcess {
public:
    CNginxProcess();
    ~CNginxProcess();  // ends a running nginx at once
    CNginxProcess(const CNginxProcess&) = delete;
    CNginxProcess& operator=(const CNginxProcess&) = delete;

    // Starts /usr/sbin/nginx with args (paths in them as ProgramPath gives
    // them) in the foreground; its output is appended to outputPath.
    bool Start(const std::vector<std::string>& args, const std::string& outputPath);
    bool IsRunning();
    // SIGTERM (nginx's fast shutdown), then SIGKILL after 5 s; returns once
    // nginx has ended.
    void Stop();
    // SIGKILL, for a start that failed.
    void Kill();

    // Runs the openssl CLI; true when it ended with status 0. Its output is
    // appended to logPath.
    static bool RunOpenssl(const std::vector<std::string>& args, const std::string& logPath);
    // The path the Linux programs see for a path of this process; empty when
    // they cannot see it.
    static std::string ProgramPath(const std::string& path);
    // A folder for files both sides use (configuration, certificates, logs);
    // empty: the system's temporary folder will do.
    static std::string SharedTempParent();
    // The host of HTTPS URLs: a name the certificate gives that the system's
    // TLS stack matches ("127.0.0.1", or "localhost" where IP addresses in a
    // certificate are not matched).
    static const char* HttpsHost();
    // nginx's "user" directive when it needs one: as root it keeps the
    // workers root (the test files may be in folders only root can read).
    static std::string UserLine();

private:
    struct _tagState;
    std::unique_ptr<_tagState> m_pState;
};
