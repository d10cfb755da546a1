// How a test runs the demo CDN's script (tools/demo-cdn/demo-cdn.sh) on this
// system, and how it names the files and the host it hands to it.
#pragma once

#include <string>
#include <vector>

// A path of this process as the script names it (Windows: the Linux name of
// the file under wine); empty when it has none.
std::string DemoCdnScriptPath(const std::string& path);
// The host name the CDN's links and the tests' URLs use: one the system's
// TLS checks match against the demo certificate (Schannel matches no
// address, so Windows uses "localhost").
std::string DemoCdnHost();
// Runs the script with these arguments (paths already as the script names
// them) without a shell evaluating them; its output is appended to logPath.
// Returns its exit status, -1 when it did not start or end within timeoutMs.
int RunDemoCdnScript(const std::vector<std::string>& args, const std::string& logPath, int timeoutMs);
