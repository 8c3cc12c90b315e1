// The second user of the test machines (nobody), for tests of what another
// user can plant in shared places. They need root to hand files to it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace bx::test {

constexpr uid_t kOtherUid = 65534;  // nobody
constexpr gid_t kOtherGid = 65534;  // nogroup

inline bool canActAsOtherUser() {
    return ::geteuid() == 0;
}

// Gives path (itself, not a link's target) to the other user.
inline void giveToOtherUser(const std::string& path) {
    ASSERT_EQ(::lchown(path.c_str(), kOtherUid, kOtherGid), 0) << path;
}

}  // namespace bx::test

#define SKIP_UNLESS_ROOT()                                                                   \
    do {                                                                                     \
        if (!::bx::test::canActAsOtherUser()) GTEST_SKIP() << "needs root to act as nobody"; \
    } while (0)
