/*
 * Starts a program with its output captured, and parses GoogleTest test listings. RunTool sends
 * the child's stdout and stderr into files in a temporary folder, waits for the child to end, then
 * reads both files back. ListedTests turns the indented --gtest_list_tests layout into full test
 * names.
 */
#include "tests/support/run_tool.h"

#include "tests/support/temp_home.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

extern char** environ;

namespace vx::test {

ToolResult RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& cwd) {
    // The capture folder is removed when RunTool returns, after both files have been read back.
    // Because the output goes to files rather than pipes, the child never waits on a reader while
    // the parent sits in waitpid.
    const TempDir capture;
    const std::string outFile = (capture.path() / "out").string();
    const std::string errFile = (capture.path() / "err").string();
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (!cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    }
    pid_t pid = 0;
    ToolResult result;
    // posix_spawn does no PATH search, so program must be a path. On failure spawnError holds the
    // error number and exitCode stays -1.
    result.spawnError = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A child ended by a signal also leaves exitCode at -1.
    if (result.spawnError == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = ReadFileBytes(outFile);
    result.err = ReadFileBytes(errFile);
    return result;
}

std::vector<std::string> ListedTests(const std::string& listing) {
    std::vector<std::string> tests;
    std::istringstream lines(listing);
    std::string line;
    std::string suite;
    while (std::getline(lines, line)) {
        if (line.empty() || line.find_first_not_of(' ') == std::string::npos) {
            continue;
        }
        // A suite line starts at column 0 and ends with '.', so suite + name gives "Suite.Name":
        // "Modemsim." followed by "  AnswersTheCommandSet" yields "Modemsim.AnswersTheCommandSet".
        // Indented lines that come before any suite line are dropped.
        if (line[0] != ' ' && line.back() == '.') {
            suite = line;
        } else if (line[0] == ' ' && !suite.empty()) {
            // Parameterised tests carry their parameter as a comment after the name.
            const std::string name = line.substr(line.find_first_not_of(' '));
            tests.push_back(suite + name.substr(0, name.find(' ')));
        }
    }
    return tests;
}

} // namespace vx::test
