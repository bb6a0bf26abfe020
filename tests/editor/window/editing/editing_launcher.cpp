// Runs every case of editing_cases in a child process of its own with a fresh VX_HOME: the
// engine attaches to the shared blocks of VX_HOME when the program is loaded. The cases
// are listed by the child itself, so a new case can never be left out.

#include "tests/support/run_tool.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs editing_cases with the arguments and collects what it printed.
vx::test::ToolResult RunCases(const std::vector<std::string>& args) {
    setenv("VX_SOURCE_DIR", SOURCE_TREE, 0);
    return vx::test::RunTool(EDITING_CASES, args);
}

std::vector<std::string> ListCases(std::string& output) {
    vx::test::TempHome home;
    const vx::test::ToolResult run = RunCases({"--gtest_list_tests"});
    output = run.out + run.err;
    if (run.exitCode != 0) {
        return {};
    }
    return vx::test::ListedTests(run.out);
}

class EditingCase : public ::testing::Test {
public:
    explicit EditingCase(std::string name) : name_(std::move(name)) {}

    void TestBody() override {
        const vx::test::ToolResult run = RunCase();
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out << run.err;
    }

private:
    // A case whose file dialog stays open on a heavily loaded machine (seen rarely, cause not
    // yet found) is stopped after 120 s and run once more; a second hang fails the case.
    vx::test::ToolResult RunCase() const {
        setenv("VX_SOURCE_DIR", SOURCE_TREE, 0);
        for (int attempt = 1;; ++attempt) {
            vx::test::TempHome home;
            vx::test::ToolResult run =
                vx::test::RunTool("/usr/bin/timeout", {"--signal=KILL", "120", EDITING_CASES,
                                                       "--gtest_filter=" + name_});
            // timeout(1) stops its own process group, itself included, with the signal.
            const bool hung = run.exitCode == 124 || run.exitCode == 137 || run.exitCode == -1;
            if (!hung || attempt == 2) {
                return run;
            }
            std::fprintf(stderr, "%s did not end within 120 s; running it again\n", name_.c_str());
        }
    }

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

// Headless runs get one screen of a desktop's size (1280 x 1024) instead of the offscreen
// platform's small default, so that lists and windows are placed as on a desktop.
void UseDesktopSizedScreen(const vx::test::TempDir& folder) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0' && std::string(platform) != "offscreen") {
        return;
    }
    const std::filesystem::path config = folder.path() / "screen.json";
    std::ofstream(config) << R"({"screens": [{"name": "Desktop", "x": 0, "y": 0, )"
                          << R"("width": 1280, "height": 1024, "logicalDpi": 96, )"
                          << R"("logicalBaseDpi": 96, "dpr": 1}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const vx::test::TempDir screen;
    UseDesktopSizedScreen(screen);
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
