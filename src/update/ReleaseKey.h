#pragma once
// What this build trusts, fixed when it is compiled.
#include <string_view>

// The PEM public key (Ed25519) every update file must be signed with. A
// release build carries the project's release key; a build configured with
// CORVANE_UPDATE_TEST_KEY carries a key made in its build folder instead.
std::string_view ReleasePublicKeyPem();

// True for a build configured with CORVANE_UPDATE_TEST_KEY. Such a build also
// trusts the certificate authority named by CORVANE_TEST_CA_FILE, so the
// tests can serve updates over TLS from 127.0.0.1.
bool BuiltForTests();
