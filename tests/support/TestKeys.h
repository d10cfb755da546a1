// Test keys: a fresh Ed25519 key pair that no build trusts, for the tests of
// package signatures and of the runners that refuse foreign packages.
#pragma once

#include <string>

// Makes a new key pair as PEM texts (private PKCS#8, public SubjectPublicKeyInfo).
// False when the library could not make one.
bool MakeEd25519KeyPair(std::string& privatePem, std::string& publicPem);
