// The headless module commands against vxsim through the real engine: channel 0 on a
// pseudo-terminal (the modem thread's RS exchange, the serial port of the channel window).
#include "tests/e2e/sim_process.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// A program file of `rows` rows of the demo module type.
std::string ProgramText(int rows) {
    // Rows cycle through the three tails by r % 3: row 1 gets the second tail, row 2 the third and
    // row 3 the first. Each row starts with its number written as 0x%04x, so the last of 1024 rows
    // starts with 0x0400.
    const char* tails[] = {
        " 0x0000 0x00000001 0x02000010 0x02000011 0x03000000 0x00000000\r\n",
        " 0x0001 0x00000001 0x02000012 0x02000013 0x03000001 0x00000000\r\n",
        " 0x000A 0x00000001 0x05000001 0x00000000 0x05000101 0x08000012\r\n",
    };
    std::string text;
    char counter[16];
    for (int r = 1; r <= rows; ++r) {
        std::snprintf(counter, sizeof counter, "0x%04x", r);
        text += counter;
        text += tails[r % 3];
    }
    return text;
}

std::string WithoutCr(std::string text) {
    // Both sides are compared without '\r', so only the content counts and line endings do not.
    std::erase(text, '\r');
    return text;
}

// A random loopback address 127.x.y.z, so that parallel runs never meet.
std::string RandomLoopback() {
    // The generator is seeded once per process; each octet is between 1 and 254, which leaves out
    // 0 and 255.
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> part(1, 254);
    return "127." + std::to_string(part(random)) + "." + std::to_string(part(random)) + "." +
           std::to_string(part(random));
}

// Parameter: the channel, 0 (RS frames on a pseudo-terminal) or 1 (UDP socket mode).
class ModuleCli : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        // The locale and the offscreen platform are fixed for the tool and simulator child
        // processes.
        setenv("LANG", "C.UTF-8", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The language service records the chosen language in its file: a copy of its own.
        for (const char* file : {"VXprog.VXl", "VXdll.VXl"}) {
            fs::copy_file(SourceDir() / "data" / file, languages.path() / file);
        }
        setenv("VX_LANG_DIR", languages.path().c_str(), 1);
        moduleAddress = RandomLoopback();
        // The engine's address is drawn again until it differs from the module's address; the
        // engine binds to it through VX_UDP_BIND.
        do {
            engineAddress = RandomLoopback();
        } while (engineAddress == moduleAddress);
        setenv("VX_UDP_BIND", engineAddress.c_str(), 1);
    }

    bool Rs() const { return GetParam() == 0; }

    // Starts vxsim on a pseudo-terminal with the password "tajne" and extra options.
    void StartSim(std::vector<std::string> extra = {}) {
        // The control file lets the test steer the running simulator through SimControl, and the
        // transcript records the frames that Requests() reads back.
        std::vector<std::string> args = {"--password",       "tajne",        "--control",
                                         Control().string(), "--transcript", Transcript().string()};
        // On RS the simulator serves the pseudo-terminal at Tty() and opens no UDP socket; on UDP
        // it listens on moduleAddress at port 7110 and opens no pseudo-terminal.
        const std::vector<std::string> side =
            Rs() ? std::vector<std::string>{"--no-udp", "--link", Tty().string()}
                 : std::vector<std::string>{"--no-pty", "--udp", moduleAddress + ":7110"};
        args.insert(args.end(), side.begin(), side.end());
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim->Started()) << sim->Output();
    }

    ToolResult Cli(std::vector<std::string> args, const std::string& password = "tajne") {
        // The demo data folder, the channel with its address (the tty path or the module's
        // loopback address) and the password come before the command's own arguments. The default
        // password matches the one the simulator is started with.
        std::vector<std::string> all = {"--dir",
                                        (SourceDir() / "data" / "demo").string(),
                                        "module",
                                        Rs() ? "--rs" : "--udp",
                                        Rs() ? Tty().string() : moduleAddress,
                                        "--password",
                                        password};
        all.insert(all.end(), args.begin(), args.end());
        return RunTool(ToolBeside("vxcli").string(), all, work.path());
    }

    fs::path Tty() const { return work.path() / "tty"; }
    fs::path Control() const { return work.path() / "ctl"; }
    fs::path Transcript() const { return work.path() / "transcript"; }
    fs::path File(const char* name) const { return work.path() / name; }

    // The request payloads the module took, in order (hex, upper case).
    std::vector<std::string> Requests() const {
        // Each transcript line is read as time, side, address and kind, followed by hex bytes up
        // to a '#'. Only lines of kind "rx" are kept, with their bytes joined into one string; the
        // strings are declared inside the loop, so each line starts empty.
        std::vector<std::string> requests;
        std::istringstream lines(ReadFileBytes(Transcript()));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string seconds, side, address, kind, byte, hex;
            words >> seconds >> side >> address >> kind;
            while (words >> byte && byte != "#") {
                hex += byte;
            }
            if (kind == "rx") {
                requests.push_back(hex);
            }
        }
        return requests;
    }

    TempHome home;
    TempDir work;
    TempDir languages;
    std::string moduleAddress;
    std::string engineAddress;
    std::unique_ptr<SimProcess> sim;
};

// On channel 1 every reply is held until the next one has gone: rows come out of order.
TEST_P(ModuleCli, WriteAndReadBackRowsOfEverySize) {
    StartSim(Rs() ? std::vector<std::string>{} : std::vector<std::string>{"--reorder", "20"});
    // The sizes are an empty program, a short one and 1024 rows; each is written, read back into
    // out.VXp and compared with what was written.
    for (int rows : {0, 3, 1024}) {
        SCOPED_TRACE(rows);
        WriteFileBytes(File("in.VXp"), ProgramText(rows));
        const ToolResult write = Cli({"write", File("in.VXp").string()});
        ASSERT_EQ(write.exitCode, 0) << write.out << write.err;
        EXPECT_NE(write.out.find("Zapis programu został zakończony"), std::string::npos);
        // The output must report the number of rows written, which is 0 for the empty program.
        EXPECT_NE(write.out.find("rows " + std::to_string(rows)), std::string::npos);
        const ToolResult read = Cli({"read", File("out.VXp").string()});
        ASSERT_EQ(read.exitCode, 0) << read.out << read.err;
        EXPECT_NE(read.out.find("Odczyt programu został zakończony"), std::string::npos);
        EXPECT_EQ(WithoutCr(ReadFileBytes(File("out.VXp"))), WithoutCr(ProgramText(rows)));
    }
}

TEST_P(ModuleCli, LockedProgramRefusesTheRead) {
    StartSim();
    WriteFileBytes(File("in.VXp"), ProgramText(3));
    ASSERT_EQ(Cli({"write", File("in.VXp").string(), "--lock"}).exitCode, 0);
    // The write with --lock must leave the simulator showing read_lock=1 before the read is tried.
    EXPECT_NE(SimControl(Control(), "show").find("read_lock=1"), std::string::npos);
    const ToolResult read = Cli({"read", File("out.VXp").string()});
    // The refused read ends with exit code 3 and a warning on stderr, and it must not create the
    // output file.
    EXPECT_EQ(read.exitCode, 3);
    EXPECT_NE(read.err.find("UWAGA! Program zabezpieczony przed odczytem"), std::string::npos)
        << read.err;
    EXPECT_FALSE(fs::exists(File("out.VXp")));
}

// A wrong password: no row request, but the closing break is still sent.
TEST_P(ModuleCli, WrongPasswordKeepsTheClosingBreak) {
    StartSim();
    WriteFileBytes(File("in.VXp"), ProgramText(3));
    ASSERT_EQ(Cli({"write", File("in.VXp").string()}).exitCode, 0);
    // The requests already in the transcript from the write are counted, so only the requests of
    // the failed read are checked.
    const size_t before = Requests().size();
    const ToolResult read = Cli({"read", File("out.VXp").string()}, "zle");
    EXPECT_EQ(read.exitCode, 3);
    EXPECT_NE(read.err.find("UWAGA! Niepoprawne hasło"), std::string::npos) << read.err;
    const std::vector<std::string> requests = Requests();
    ASSERT_GT(requests.size(), before);
    for (size_t i = before; i < requests.size(); ++i) {
        // None of the read's requests may begin with 73, and the last one must be exactly 710080.
        EXPECT_NE(requests[i].rfind("73", 0), 0u) << requests[i];
    }
    EXPECT_EQ(requests.back(), "710080");
}

TEST_P(ModuleCli, SilentModuleMidReadTimesOutWithoutClosingBreak) {
    StartSim();
    WriteFileBytes(File("in.VXp"), ProgramText(40));
    ASSERT_EQ(Cli({"write", File("in.VXp").string()}).exitCode, 0);
    // Identity (3), link start, break, status, access: 7 answers, then 5 rows.
    SimControl(Control(), "silence-after 12");
    const ToolResult read = Cli({"read", File("out.VXp").string()});
    // The time-out ends with exit code 4, and the last request in the transcript still begins with
    // 73, so nothing was sent after it.
    EXPECT_EQ(read.exitCode, 4);
    EXPECT_NE(read.err.find("UWAGA! Przekroczenie limitu czasu"), std::string::npos) << read.err;
    EXPECT_EQ(Requests().back().rfind("73", 0), 0u) << Requests().back();
}

TEST_P(ModuleCli, ErrorsOutsideTheTableAndRejectedConfirmation) {
    // Started with --error 710005=04, the simulator makes the read fail with exit code 3 and a
    // failure message on stderr.
    StartSim({"--error", "710005=04"});
    const ToolResult read = Cli({"read", File("out.VXp").string()});
    EXPECT_EQ(read.exitCode, 3);
    EXPECT_NE(read.err.find("UWAGA! Odczyt programu został zakończony NIEPOWODZENIEM"),
              std::string::npos)
        << read.err;
    // The first error is switched off and another one is set through the control file, so the same
    // simulator now makes the write fail.
    SimControl(Control(), "error 710005=off");
    SimControl(Control(), "error 710006=14");
    WriteFileBytes(File("in.VXp"), ProgramText(2));
    const ToolResult write = Cli({"write", File("in.VXp").string()});
    EXPECT_EQ(write.exitCode, 3);
    EXPECT_NE(write.err.find("UWAGA! Błąd zapisu w pamieci FLASH"), std::string::npos) << write.err;
}

TEST_P(ModuleCli, RunStopClearAndStatus) {
    // Preset registers, flags and outputs give the later clear a visible effect: clear 0x44 must
    // remove 1234 from the spaces dump but keep 0003.
    StartSim({"--set", "registers=1234", "--set", "m_flags=00FF", "--set", "outputs=0003"});
    const ToolResult stopped = Cli({"status"});
    ASSERT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_NE(stopped.out.find("Program zatrzymany"), std::string::npos) << stopped.out;
    ASSERT_EQ(Cli({"run"}).exitCode, 0);
    EXPECT_NE(SimControl(Control(), "show").find("running=1"), std::string::npos);
    const ToolResult running = Cli({"status"});
    EXPECT_NE(running.out.find("Program uruchomiony"), std::string::npos) << running.out;
    ASSERT_EQ(Cli({"stop"}).exitCode, 0);
    EXPECT_NE(SimControl(Control(), "show").find("running=0"), std::string::npos);

    const std::string spaces = SimControl(Control(), "spaces");
    ASSERT_EQ(Cli({"clear", "0"}).exitCode, 0);
    // clear 0 must leave the spaces dump unchanged.
    EXPECT_EQ(SimControl(Control(), "spaces"), spaces);
    ASSERT_EQ(Cli({"clear", "0x44"}).exitCode, 0);
    const std::string cleared = SimControl(Control(), "spaces");
    EXPECT_NE(cleared, spaces);
    EXPECT_EQ(cleared.find("1234"), std::string::npos) << cleared;
    EXPECT_NE(cleared.find("0003"), std::string::npos) << cleared;

    // Run with the wrong password ends with exit code 3, the same code as the other refusals.
    const ToolResult wrong = Cli({"run"}, "zle");
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_NE(wrong.err.find("BŁĘDNEGO HASŁA"), std::string::npos) << wrong.err;
}

// The status poll reports a module that stops answering as disconnected.
TEST_P(ModuleCli, SilentModuleShowsDisconnected) {
    StartSim();
    // With drop-every 1 set, status ends with exit code 4 and prints the disconnected text on
    // stdout, not stderr.
    SimControl(Control(), "drop-every 1");
    const ToolResult silent = Cli({"status"});
    EXPECT_EQ(silent.exitCode, 4);
    EXPECT_NE(silent.out.find("Moduł odłączony"), std::string::npos) << silent.out;
}

TEST_P(ModuleCli, NoModuleOnTheLineIsReportedNotConnected) {
    // A UDP socket opens even with no module present, so only the RS channel can show this case.
    if (!Rs()) {
        GTEST_SKIP() << "a UDP socket opens without a module";
    }
    // No simulator: the port does not exist, the channel cannot open.
    const ToolResult status = Cli({"status"});
    // Exit code 5 marks a channel that cannot open, unlike 3 for a refusal and 4 for a module that
    // stops answering.
    EXPECT_EQ(status.exitCode, 5) << status.out << status.err;
    EXPECT_NE(status.err.find("nie jest połaczony"), std::string::npos) << status.err;
}

// Every test runs on both channels; the name generator turns parameter 0 into "Rs" and 1 into
// "Udp" in the test names.
INSTANTIATE_TEST_SUITE_P(Channels, ModuleCli, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == 0 ? std::string("Rs") : std::string("Udp");
                         });

} // namespace
} // namespace vx::test
