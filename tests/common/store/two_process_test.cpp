/*
 * Checks that two processes writing one settings store at the same time lose no writes and see no
 * failures. After fork, the parent and the child both run WriteMany: each writes 500 names of its
 * own and rewrites the shared name every time. The child reports its failure count through its
 * exit status.
 */
#include "common/services/settings.h"

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWrites = 500;

// Writes its own names and one name that both processes share; returns the failures.
int WriteMany(const char* prefix) {
    int failures = 0;
    for (int i = 0; i < kWrites; ++i) {
        SET_INT_KEY("Race", (prefix + std::to_string(i)).c_str(), i);
        if (SET_KEY("Race", "Shared", prefix) != 0) {
            ++failures;
        }
    }
    return failures;
}

TEST(SettingsProcesses, TwoProcessesWriteAtOnce) {
    const vx::test::TempHome home;
    INIT_KEY();
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(start[1]);
        char go = 0;
        // The child blocks on the pipe until the parent writes its byte, so both start writing at
        // almost the same moment; a failed read reports 255.
        const bool started = read(start[0], &go, 1) == 1;
        // _exit leaves the child without running the test framework's teardown; failures are
        // capped at 255, the largest exit status.
        _exit(started ? std::min(WriteMany("child_"), 255) : 255);
    }
    close(start[0]);
    ASSERT_EQ(write(start[1], "g", 1), 1);
    close(start[1]);
    const int failures = WriteMany("parent_");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(failures, 0);

    int missing = 0;
    for (const char* prefix : {"parent_", "child_"}) {
        for (int i = 0; i < kWrites; ++i) {
            if (GET_INT_KEY("Race", (prefix + std::to_string(i)).c_str(), -1) != i) {
                ++missing;
            }
        }
    }
    EXPECT_EQ(missing, 0);
    char shared[16] = {};
    GET_KEY("Race", "Shared", "", shared, sizeof shared);
    // The shared name holds whichever process wrote it last, so either prefix is correct, but a
    // mixed or empty text is not.
    EXPECT_TRUE(std::string(shared) == "parent_" || std::string(shared) == "child_") << shared;
}

} // namespace
