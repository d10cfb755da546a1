// Package signing on POSIX: the build's sign-package tool with the demo key.
#include "integration/PackageSigner.h"

#include "BuildSettings.h"
#include "support/ChildProcess.h"

bool SignWithDemoKey(const std::string& path)
{
    return CChildProcess::Run({std::string(TARNWICK_BINARY_DIR) + "/tools/sign-package/sign-package", "--key",
                               std::string(TARNWICK_SOURCE_DIR) + "/tools/keys/demo-signing-private.pem", path}) ==
           0;
}
