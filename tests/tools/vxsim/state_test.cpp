// The state file: what a test sets up is what the module serves, and what the module was
// given is in the state file and its program file right after the reply.
#include "tests/support/run_tool.h"
#include "tests/support/temp_home.h"
#include "tests/tools/vxsim/sim_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Demo("") gives the demo folder itself, used as vxcli's --dir.
fs::path Demo(const char* name) {
    return SourceDir() / "data" / "demo" / name;
}

// The seven numbers of every line of a program file, without labels and comments.
std::vector<std::string> ProgramNumbers(const std::string& text) {
    // Lines come out as the first seven words joined by single spaces, e.g. "0x0001 0x0010 0 0 0 0
    // 0 ; start" gives "0x0001 0x0010 0 0 0 0 0"; blank lines are skipped.
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        std::string numbers;
        for (int i = 0; i < 7 && words >> word; ++i) {
            // Word splitting also treats a trailing \r as space, so CRLF and LF files compare
            // equal.
            numbers += (i ? " " : "") + word;
        }
        if (!numbers.empty()) {
            lines.push_back(numbers);
        }
    }
    return lines;
}

// The 25-byte request has row, function and first value big-endian, then fixed bytes; Record(0,
// 0x10, 0x02000012) is saved as "0x0001 0x0010 0x02000012 0x00000012 0x00000000 0x03000000
// 0x00000000", rows counted from 1.
Bytes Record(uint16_t row, uint16_t function, uint32_t first) {
    return {0x73,
            uint8_t(row >> 8),
            uint8_t(row),
            uint8_t(function >> 8),
            uint8_t(function),
            uint8_t(first >> 24),
            uint8_t(first >> 16),
            uint8_t(first >> 8),
            uint8_t(first),
            0,
            0,
            0,
            0x12,
            0,
            0,
            0,
            0,
            3,
            0,
            0,
            0,
            0,
            0,
            0,
            0};
}

TEST(VxsimState, StateFileFollowsTheModuleAndStartsItAgain) {
    TempDir dir;
    const fs::path state = dir.path() / "desk.state";
    // The same random module address serves as --ip and as the UdpLink target, in both simulator
    // runs.
    const uint32_t address = RandomLoopback();
    {
        // Port 0 lets the simulator choose a free port, read back through udpPort.
        SimProcess sim({"--state", state.string(), "--program", Demo("liczniki.VXp").string(),
                        "--password", "tajne", "--no-pty", "--udp", "0.0.0.0:0", "--ip",
                        AddressString(address)});
        ASSERT_TRUE(sim.started()) << sim.Errors();
        // Saved at start: the demo program in a program file next to the state file.
        const std::string saved = ReadText(dir.path() / "desk.VXp");
        EXPECT_EQ(ProgramNumbers(saved), ProgramNumbers(ReadText(Demo("liczniki.VXp"))));
        EXPECT_NE(ReadText(state).find("password=tajne\n"), std::string::npos);
        EXPECT_NE(ReadText(state).find("program=desk.VXp\n"), std::string::npos);

        UdpLink udp(address, sim.udpPort());
        AccessMaker maker;
        ASSERT_TRUE(maker.Prepare(udp, "tajne"));
        // A timeout gives empty bytes, so the ASSERT_EQ fails with a diff instead of touching an
        // empty optional.
        const auto ask = [&](const Bytes& request) {
            const auto reply = udp.Exchange(request);
            return reply ? reply->payload : Bytes{};
        };
        // An echo of the prefix bytes is the acceptance for these password-bearing requests.
        ASSERT_EQ(ask(maker.Payload({0x71, 0x00, 0x05}, 0)), (Bytes{0x71, 0x00, 0x05}));
        // Each record is answered with 0x73 and its two-byte row number.
        ASSERT_EQ(ask(Record(0, 0x10, 0x02000012)), (Bytes{0x73, 0, 0}));
        ASSERT_EQ(ask(Record(1, 0x2A, 0x00000001)), (Bytes{0x73, 0, 1}));
        // Row 2 with 0xFF in the function and first-value fields, answered like a normal row.
        Bytes end(25, 0);
        end[0] = 0x73;
        end[2] = 2;
        end[3] = end[4] = 0xFF;
        end[5] = end[6] = end[7] = end[8] = 0xFF;
        ASSERT_EQ(ask(end), (Bytes{0x73, 0, 2}));
        EXPECT_EQ(ProgramNumbers(ReadText(dir.path() / "desk.VXp")), ProgramNumbers(saved))
            << "unchanged before the confirmation";
        // Only after this request does the program file change.
        ASSERT_EQ(ask(maker.Payload({0x71, 0x00, 0x06}, 0)), (Bytes{0x71, 0x00, 0x06}));
        // The file is complete when the reply is out.
        EXPECT_EQ(ReadText(dir.path() / "desk.VXp"),
                  "0x0001 0x0010 0x02000012 0x00000012 0x00000000 0x03000000 0x00000000\r\n"
                  "0x0002 0x002A 0x00000001 0x00000012 0x00000000 0x03000000 0x00000000\r\n");
        EXPECT_NE(ReadText(state).find("read_lock=1\n"), std::string::npos);
        // A 4-byte prefix makes the payload one byte longer than L.
        ASSERT_EQ(ask(maker.Payload({0x71, 0x00, 0x07, 0x01}, 0)), (Bytes{0x71, 0x00, 0x07}));
        EXPECT_NE(ReadText(state).find("running=1\n"), std::string::npos);
        // A SIGTERM'd simulator with a saved state exits with 0.
        EXPECT_EQ(sim.Stop(), 0) << sim.Errors();
    }
    // No --program or --password this time: both must come back from the state file of the first
    // run.
    SimProcess again({"--state", state.string(), "--no-pty", "--udp", "0.0.0.0:0", "--ip",
                      AddressString(address)});
    ASSERT_TRUE(again.started()) << again.Errors();
    UdpLink udp(address, again.udpPort());
    // This request needs no password; the six expected bytes reflect the running flag and lock
    // saved before.
    const auto status = udp.Exchange({0x71, 0x01, 0x0E});
    ASSERT_TRUE(status);
    EXPECT_EQ(status->payload, (Bytes{0x71, 0x01, 0x0E, 0x01, 0x00, 0x02}));
    AccessMaker maker;
    ASSERT_TRUE(maker.Prepare(udp, "tajne"));
    // Padding 7 checks the padded form: P = 6 for "tajne", so L = 16.
    ASSERT_EQ(udp.Exchange(maker.Payload({0x71, 0x00, 0x05}, 7))->payload,
              (Bytes{0x71, 0x00, 0x05}));
    // The read lock survived the restart, so a plain record request gets the refusal bytes instead
    // of a row.
    EXPECT_EQ(udp.Exchange({0x73, 0x00, 0x00})->payload, (Bytes{0xF3, 0x63})) << "still locked";
}

TEST(VxsimState, ProgramFileWithTheSameProgramKeepsItsLabelsAndComments) {
    TempDir dir;
    const std::string original = ReadText(Demo("liczniki.VXp"));
    ASSERT_NE(original.find(';'), std::string::npos);
    // The program file is named after the state file's stem, so this start picks up the prepared
    // liczniki.VXp.
    WriteFileBytes(dir.path() / "liczniki.VXp", original);
    const fs::path control = dir.path() / "ctl";
    SimProcess sim({"--state", (dir.path() / "liczniki.state").string(), "--no-udp", "--control",
                    control.string()});
    ASSERT_TRUE(sim.started()) << sim.Errors();
    EXPECT_NE(ReadText(dir.path() / "liczniki.state").find("program=liczniki.VXp"),
              std::string::npos);
    // Saving after a state change rewrites nothing in a program file that already holds the same
    // program, labels and comments included.
    EXPECT_EQ(Control(control, "set running=1"), "ok");
    EXPECT_EQ(ReadText(dir.path() / "liczniki.VXp"), original);
    // A different program replaces the file; "ok N" counts its lines as ProgramNumbers does.
    EXPECT_EQ(Control(control, "load-program " + Demo("logika.VXp").string()),
              "ok " + std::to_string(ProgramNumbers(ReadText(Demo("logika.VXp"))).size()));
    EXPECT_EQ(ProgramNumbers(ReadText(dir.path() / "liczniki.VXp")),
              ProgramNumbers(ReadText(Demo("logika.VXp"))));
}

TEST(VxsimState, StateFileThatCannotBeWrittenIsReportedAndEndsInExitCodeOne) {
    TempDir dir;
    const fs::path control = dir.path() / "ctl";
    SimProcess sim(
        {"--state", (dir.path() / "m.state").string(), "--no-udp", "--control", control.string()});
    ASSERT_TRUE(sim.started()) << sim.Errors();
    // A folder where the program file should be: no file can be renamed over it.
    fs::remove(dir.path() / "m.VXp");
    fs::create_directories(dir.path() / "m.VXp" / "blocker");
    EXPECT_EQ(Control(control, "set running=1"), "error changed, but the state file was not saved");
    EXPECT_EQ(Control(control, "save"), "error state file not saved");
    // The in-memory state keeps the change although no save worked.
    EXPECT_NE(Control(control, "show").find("running=1"), std::string::npos);
    // A failed save turns into exit code 1 and a "cannot write" line on stderr.
    EXPECT_EQ(sim.Stop(), 1);
    EXPECT_NE(sim.Errors().find("cannot write"), std::string::npos) << sim.Errors();
}

TEST(VxsimState, SavedProgramOpensInTheEditorModel) {
    TempDir dir;
    // vxcli keeps its language choice in a settings folder of the test's own.
    const TempHome home;
    setenv("VX_LANG_DIR", dir.path().c_str(), 1);
    const fs::path state = dir.path() / "m.state";
    // The same state file serves every demo; each run with --program rewrites m.VXp.
    for (const char* name : {"sterowanie.VXp", "liczniki.VXp", "logika.VXp"}) {
        SCOPED_TRACE(name);
        SimProcess sim({"--state", state.string(), "--program", Demo(name).string(), "--no-udp"});
        ASSERT_TRUE(sim.started()) << sim.Errors();
        // vxcli beside the simulator must accept the saved file, with exit code 0.
        const ToolResult check =
            RunTool((SimPath().parent_path() / "vxcli").string(),
                    {"--dir", Demo("").string(), "check", (dir.path() / "m.VXp").string()});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_EQ(sim.Stop(), 0);
    }
    unsetenv("VX_LANG_DIR");
}

TEST(VxsimState, RefusesBadStateAndProgramFiles) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string state;
        std::string program;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"long password", "password=" + std::string(33, 'p') + "\n", "", "password"},
        {"bad id", "config_id=3G\n", "", "config_id"},
        {"bad serial", "serial=12345\n", "", "serial"},
        {"bad date", "date=2026-01-15T10:20:30\n", "", "date"},
        {"unknown key", "colour=red\n", "", "unknown key"},
        {"too many words", "s_flags=1 2 3 4 5 6 7 8 9 A B C D E F 10 11\n", "", "at most 16"},
        {"gap in the program", "", "0x0001 0x0010 0 0 0 0 0\r\n0x0003 0x0010 0 0 0 0 0\r\n",
         "line 2"},
        {"function 64", "", "0x0001 0x0040 0 0 0 0 0\r\n", "function code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.path() / "bad.state", c.state);
        std::error_code ignored;
        // Removing the previous case's program file keeps a case without one from inheriting it.
        fs::remove(dir.path() / "bad.VXp", ignored);
        if (!c.program.empty()) {
            WriteFileBytes(dir.path() / "bad.VXp", c.program);
        }
        const std::string before = ReadText(dir.path() / "bad.state");
        const ToolResult result = RunTool(
            SimPath().string(), {"--state", (dir.path() / "bad.state").string(), "--no-udp"});
        EXPECT_EQ(result.exitCode, 2) << result.out;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(ReadText(dir.path() / "bad.state"), before) << "a refused file stays as it was";
    }
}

TEST(VxsimCommandLine, HelpControlClientAndQuit) {
    const ToolResult help = RunTool(SimPath().string(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"--link", "--state", "--drop-every", "--reorder", "--baud", "--error",
                             "ctl SOCKET", "load-program", "--transcript"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    // A missing or non-numeric --drop-every value and disabling both pty and UDP all end in exit
    // code 2.
    EXPECT_EQ(RunTool(SimPath().string(), {"--drop-every"}).exitCode, 2);
    EXPECT_EQ(RunTool(SimPath().string(), {"--drop-every", "x", "--no-udp"}).exitCode, 2);
    EXPECT_EQ(RunTool(SimPath().string(), {"--no-pty", "--no-udp"}).exitCode, 2);
    // A line end in the password would tear the state file apart.
    EXPECT_EQ(RunTool(SimPath().string(), {"--no-udp", "--password", "ab\ncd"}).exitCode, 2);

    TempDir dir;
    const fs::path link = dir.path() / "tty";
    const fs::path control = dir.path() / "ctl";
    // --link puts a symlink at `link` that points to the pty.
    SimProcess sim({"--no-udp", "--link", link.string(), "--control", control.string()});
    ASSERT_TRUE(sim.started()) << sim.Errors();
    EXPECT_EQ(fs::read_symlink(link).string(), sim.ptyPath());
    SerialLink line(link.string());
    // The same status request as over UDP also gives six bytes over the serial line.
    const auto reply = line.Exchange({0x71, 0x01, 0x0E});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload.size(), 6U);

    // The ctl client prints the answer line and exits with 0 for "ok", 1 for an "error" answer and
    // 2 when it cannot connect.
    const ToolResult ping = RunTool(SimPath().string(), {"ctl", control.string(), "ping"});
    EXPECT_EQ(ping.exitCode, 0);
    EXPECT_EQ(ping.out, "ok\n");
    const ToolResult bad =
        RunTool(SimPath().string(), {"ctl", control.string(), "set", "running=2"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.out.rfind("error running", 0), 0U) << bad.out;
    EXPECT_EQ(RunTool(SimPath().string(), {"ctl", (dir.path() / "none").string(), "ping"}).exitCode,
              2);
    // An "@address" prefix aims a command at one module; an unknown address is reported.
    EXPECT_EQ(Control(control, "@1.2.3.4 show"), "error no module 1.2.3.4");
    EXPECT_EQ(Control(control, "set password=a\tb"),
              "error password: password holds a control character");

    // After "quit" the simulator exits by itself, and Stop still reaps it and returns its exit
    // code 0.
    EXPECT_EQ(Control(control, "quit"), "ok");
    EXPECT_EQ(sim.Stop(), 0);
    // symlink_status also counts a dangling link, so the link must really be gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link goes with the simulator";
    EXPECT_FALSE(fs::exists(fs::symlink_status(control)));
}

} // namespace
} // namespace vx::test
