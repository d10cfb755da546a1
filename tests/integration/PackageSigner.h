// Signing a package the test made as the build signs its packages, with the
// demo signer the build trusts.
#pragma once

#include <string>

// Signs the file at path in place; false when the signing tool failed.
bool SignWithDemoKey(const std::string& path);
