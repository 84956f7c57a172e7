// Tests of file permissions need a user without root's overrides, and the
// tests may run as root. dropToUnprivilegedUser() switches the calling
// process (run it in a child, for example inside EXPECT_EXIT) to the user
// "nobody"; as any other user it does nothing.
#pragma once

#include <grp.h>
#include <unistd.h>

#include <cstdlib>

namespace tools_test {

constexpr uid_t kUnprivilegedId = 65534;

inline void dropToUnprivilegedUser()
{
    if (geteuid() != 0) return;
    if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0) std::abort();
}

}  // namespace tools_test
