// Runs every case of editing_cases in a child process of its own with a fresh VX_HOME: the
// engine attaches to the shared blocks of VX_HOME when the program is loaded. The cases
// are listed by the child itself, so a new case can never be left out.

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs editing_cases with the arguments; returns its exit status (-1 when it died) and
// what it printed.
int RunCases(const std::vector<std::string>& args, std::string& output) {
    setenv("VX_SOURCE_DIR", SOURCE_TREE, 0);
    std::vector<std::string> all = {EDITING_CASES};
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

std::vector<std::string> ListCases(std::string& output) {
    vx::test::TempHome home;
    std::vector<std::string> cases;
    if (RunCases({"--gtest_list_tests"}, output) != 0) {
        return cases;
    }
    std::istringstream lines(output);
    std::string line;
    std::string suite;
    while (std::getline(lines, line)) {
        if (line.empty() || line.find_first_not_of(' ') == std::string::npos) {
            continue;
        }
        if (line[0] != ' ' && line.back() == '.') {
            suite = line;
        } else if (line[0] == ' ' && !suite.empty()) {
            const std::string name = line.substr(line.find_first_not_of(' '));
            cases.push_back(suite + name.substr(0, name.find(' ')));
        }
    }
    return cases;
}

class EditingCase : public ::testing::Test {
public:
    explicit EditingCase(std::string name) : name_(std::move(name)) {}

    void TestBody() override {
        vx::test::TempHome home;
        std::string output;
        const int status = RunCases({"--gtest_filter=" + name_}, output);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }

private:
    std::string name_;
};

class ListingFailed : public ::testing::Test {
public:
    explicit ListingFailed(std::string output) : output_(std::move(output)) {}
    void TestBody() override { FAIL() << "the cases could not be listed:\n" << output_; }

private:
    std::string output_;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string output;
    const std::vector<std::string> cases = ListCases(output);
    if (cases.empty()) {
        ::testing::RegisterTest(
            "EditingWindow", "Listing", nullptr, nullptr, __FILE__, __LINE__,
            [output]() -> ::testing::Test* { return new ListingFailed(output); });
    }
    for (const std::string& name : cases) {
        const std::string test = name.substr(name.find('.') + 1);
        ::testing::RegisterTest("EditingWindow", test.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [name]() -> ::testing::Test* { return new EditingCase(name); });
    }
    return RUN_ALL_TESTS();
}
