#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Every case of window_cases; each runs alone in a child process with its own VX_HOME.
const std::vector<std::string> kCases = {
    "MainWindow.StartsWithFreshSettings",
    "MainWindow.RefusesUsersOutsideLevelsZeroToTwo",
    "MainWindow.EndsWithoutUserBlock",
    "MainWindow.AccessLevelsDisableCommands",
    "MainWindow.ResizeKeepsProportionsAndRefusesSmallSizes",
    "MainWindow.CloseQueryAnsweredNoKeepsWindow",
    "MainWindow.CloseWaitsForIdleChannelAndStoresPlacement",
    "MainWindow.LanguageFileAbsentKeepsPolishTexts",
    "MainWindow.LanguageFilePresentTranslatesWindow",
    "MainWindow.TraceSwitchControlsTraceLines",
    "MainWindow.CellsShowModifierPicturesOfBooleanOperands",
};

// Runs window_cases with the arguments; returns the exit status (-1 when it died) and
// collects what it printed.
int RunCases(const std::vector<std::string>& args, std::string& output) {
    // The cases read the demo catalogues and the language file from the source tree.
    setenv("VX_SOURCE_DIR", SOURCE_TREE, 0);
    std::vector<std::string> all = {WINDOW_CASES};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::array<char, 4096> buffer{};
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer.data(), buffer.size())) > 0) {
        output.append(buffer.data(), static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class WindowCase : public ::testing::TestWithParam<std::string> {};

TEST_P(WindowCase, PassesInItsOwnProcess) {
    vx::test::TempHome home;
    std::string output;
    const int status = RunCases({"--gtest_filter=" + GetParam()}, output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(MainWindow, WindowCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             return param.param.substr(param.param.find('.') + 1);
                         });

// A case added to window_cases but not to the list above would never run.
TEST(WindowCases, AllAreListed) {
    vx::test::TempHome home;
    std::string output;
    ASSERT_EQ(RunCases({"--gtest_list_tests"}, output), 0) << output;
    std::istringstream lines(output);
    std::string line;
    std::string suite;
    std::vector<std::string> listed;
    while (std::getline(lines, line)) {
        if (line.empty() || line.find_first_not_of(' ') == std::string::npos) {
            continue;
        }
        if (line[0] != ' ' && line.back() == '.') {
            suite = line;
        } else if (line[0] == ' ' && !suite.empty()) {
            listed.push_back(suite + line.substr(line.find_first_not_of(' ')));
        }
    }
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected = kCases;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

} // namespace
