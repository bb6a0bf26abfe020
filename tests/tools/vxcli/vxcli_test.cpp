// Runs the real vxcli binary (next to this test binary) on the demo catalogues.
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vx::test {
namespace {

namespace fs = std::filesystem;

using RunResult = ToolResult;

// Takes the test binary's own path from /proc/self/exe, so vxcli is looked for in the same build
// folder whatever the current directory is.
fs::path ToolPath() {
    return fs::read_symlink("/proc/self/exe").parent_path() / "vxcli";
}

// Each test gets its own VX_HOME and an empty work folder. RunTool passes the current environment
// on, so vxcli sees these settings and the language variables below.
class VxcliTest : public ::testing::Test {
protected:
    // Runs vxcli in `cwd` (the temporary folder by default) with the arguments.
    RunResult Run(const std::vector<std::string>& args, const fs::path& cwd = {}) {
        const std::string tool = ToolPath().string();
        // The work folder holds no catalogues, so a run there without --dir only finds the
        // catalogues a test copies in.
        RunResult result = RunTool(tool, args, cwd.empty() ? work.path() : cwd);
        // A failed spawn is reported here, and the result then carries exitCode -1.
        EXPECT_EQ(result.spawnError, 0) << tool;
        return result;
    }

    // With no name this is the demo folder itself, which RunDemo passes as --dir.
    fs::path Demo(const char* name = "") const { return SourceDir() / "data" / "demo" / name; }

    RunResult RunDemo(std::vector<std::string> args) {
        // --dir goes ahead of the command word and its arguments.
        args.insert(args.begin(), {"--dir", Demo().string()});
        return Run(std::move(args));
    }

    fs::path Write(const char* name, const std::string& bytes) {
        const fs::path file = work.path() / name;
        WriteFileBytes(file, bytes);
        return file;
    }

    TempHome home;
    TempDir work;
    // The shipped language file under a Polish locale: the messages are the Polish ones,
    // whatever the machine's locale.
    ScopedEnv languageDir{"VX_LANG_DIR", (SourceDir() / "data").c_str()};
    ScopedEnv locale{"LC_ALL", "pl_PL.UTF-8"};
};

const char* const kDemoPrograms[] = {"sterowanie.VXp", "liczniki.VXp", "logika.VXp"};

// Each demo program must pass check with exactly "OK\n", and save must write it back byte for byte
// identical to the shipped file.
TEST_F(VxcliTest, DemoProgramsCheckAndSaveUnchanged) {
    for (const char* name : kDemoPrograms) {
        SCOPED_TRACE(name);
        const RunResult check = RunDemo({"check", Demo(name).string()});
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_EQ(check.out, "OK\n");

        const fs::path out = work.path() / name;
        const RunResult save = RunDemo({"save", Demo(name).string(), out.string()});
        EXPECT_EQ(save.exitCode, 0) << save.out << save.err;
        EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(Demo(name)));
    }
}

// show prints one tab-separated line per used row, numbered from 0.
TEST_F(VxcliTest, ShowPrintsEveryUsedRow) {
    const RunResult show = RunDemo({"show", Demo("sterowanie.VXp").string()});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    EXPECT_EQ(show.out,
              "0\tStart\tI1\tustawienie stanu\t\t\tQ1\t\tzałącz wyjście Q1\t0\t0\t0\n"
              "1\t\tI2\tkasowanie stanu\t\t\tQ1\t\twyłącz Q1 gdy brak I2\t1\t0\t0\n"
              "2\t\tZawsze\tczy X większe od Y\tAI1\t500\tALARM\tERR0\talarm: AI1 ponad "
              "500\t0\t0\t0\n"
              "3\t\tM0\tskok do etykiety\tKoniec\t\t\t\tzbocze M0: omiń licznik\t2\t0\t0\n"
              "4\t\tZawsze\tdodawanie Y do X\tR0\t1\tR0\tERR1\tR0 = R0 + 1\t0\t0\t0\n"
              "5\tKoniec\tZawsze\tskok do etykiety\tStart\t\t\t\tod początku\t0\t0\t0\n");
}

TEST_F(VxcliTest, ExportWritesTheListing) {
    const fs::path out = work.path() / "sterowanie.txt";
    const RunResult run = RunDemo({"export", Demo("sterowanie.VXp").string(), out.string()});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string text = ReadFileBytes(out);
    // The listing begins with five spaces, and rows are numbered from 1 with a right-aligned
    // number. The last row, 5 in show, appears as "   6", and lines end with \r\n.
    EXPECT_EQ(text.substr(0, 5), "     ");
    const std::string jump = "   6 Koniec:      Zawsze    skok do etykiety" + std::string(16, ' ') +
                             "Start" + std::string(43, ' ') + " // od początku\r\n";
    EXPECT_EQ(text.substr(text.size() - jump.size()), jump);
}

TEST_F(VxcliTest, InvalidProgramIsReportedAndNothingIsWritten) {
    // The first fields of the two lines jump from 0x0001 to 0x0003. check exits 1 with a single
    // message line, and save and export print the same line and create no output file.
    const fs::path bad = Write("gap.VXp", "0x0001 0x0010 0x00000001 0x0 0x0 0x03000000 0x0\r\n"
                                          "0x0003 0x0010 0x00000001 0x0 0x0 0x03000000 0x0\r\n");
    const RunResult check = RunDemo({"check", bad.string()});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.out, "Wiersz 2: brak nazwy funkcji\n");
    for (const char* command : {"save", "export"}) {
        const fs::path out = work.path() / "out";
        const RunResult run = RunDemo({command, bad.string(), out.string()});
        EXPECT_EQ(run.exitCode, 1) << command;
        EXPECT_EQ(run.out, "Wiersz 2: brak nazwy funkcji\n");
        EXPECT_FALSE(fs::exists(out)) << command;
    }
}

TEST_F(VxcliTest, CataloguesComeFromTheCurrentFolder) {
    const fs::path program = Demo("logika.VXp");
    // Without --dir the catalogues are taken from the current folder, here the work folder holding
    // copies of both demo files.
    fs::copy_file(Demo("Function.VXf"), work.path() / "Function.VXf");
    fs::copy_file(Demo("Var.VXv"), work.path() / "Var.VXv");
    EXPECT_EQ(Run({"check", program.string()}).out, "OK\n");

    // Without Var.VXv no variable is known.
    fs::remove(work.path() / "Var.VXv");
    const RunResult noVars = Run({"check", program.string()});
    EXPECT_EQ(noVars.exitCode, 1);
    EXPECT_EQ(noVars.out, "Wiersz 1: niedozwolony parametr 1\n");

    // Without Function.VXf the lines of file functions are skipped: shown, but not OK.
    const RunResult noFunctions = Run({"show", Demo("liczniki.VXp").string()}, home.path());
    EXPECT_EQ(noFunctions.exitCode, 1);
    EXPECT_NE(noFunctions.out.find(" skipped (row number outside"), std::string::npos)
        << noFunctions.out;
    EXPECT_NE(noFunctions.err.find("holds no catalogues"), std::string::npos) << noFunctions.err;
}

TEST_F(VxcliTest, AProgramThatLostLinesOnReadingIsNotOk) {
    const std::string words = " 0x00000001 0x0 0x0 0x03000000 0x0";
    // Of the four lines, the second and third are dropped on reading, and the message names them.
    // Any such loss makes check, save and export fail with exit 1.
    const fs::path lossy = Write("lossy.VXp", "0x0001 0x0010" + words + "\r\n" +     //
                                                  "0x0002 0x0030" + words + "\r\n" + // free entry
                                                  "0x0000 0x0010" + words + "\r\n" + // row 0
                                                  "0x0002 0x0011" + words + "\r\n");
    const RunResult check = RunDemo({"check", lossy.string()});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.out, lossy.string() +
                             ": lines 2, 3 skipped (row number outside 1..1024 or no such "
                             "function)\n");
    for (const char* command : {"save", "export"}) {
        const fs::path out = work.path() / "out";
        const RunResult run = RunDemo({command, lossy.string(), out.string()});
        EXPECT_EQ(run.exitCode, 1) << command;
        EXPECT_EQ(run.out, check.out) << command;
        EXPECT_FALSE(fs::exists(out)) << command;
    }
}

TEST_F(VxcliTest, CatalogueWarningsGoToStderr) {
    const fs::path dir = work.path() / "catalogues";
    fs::create_directories(dir);
    std::string functions;
    // Fifty entries are written, with codes 16 to 65, and the expected warning reads "2
    // function(s)". Var.VXv points at /dev/zero, so it is not a regular file, yet show still exits
    // 0.
    for (int code = 16; code < 66; ++code) {
        functions += std::to_string(code) + "\tfunkcja " + std::to_string(code) + "\t\t\tbool\r\n";
    }
    WriteFileBytes(dir / "Function.VXf", functions);
    fs::create_symlink("/dev/zero", dir / "Var.VXv");
    const fs::path program = Write("one.VXp", "0x0001 0x0010 0x00000001 0x0 0x0 0x0 0x0\r\n");
    const RunResult run = Run({"--dir", dir.string(), "show", program.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("vxcli: Function.VXf: 2 function(s)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Var.VXv is not a regular file"), std::string::npos) << run.err;

    // home.path() holds no catalogue files, so only the notice that the folder holds none is
    // checked.
    const RunResult empty = Run({"--dir", home.path().string(), "show", program.string()});
    EXPECT_NE(empty.err.find("holds no catalogues"), std::string::npos) << empty.err;
}

TEST_F(VxcliTest, UsageAndFileErrorsExitWithTwo) {
    // A missing command, wrong argument counts, an unknown command and --dir without a value all
    // print usage and exit 2. File read and write failures also exit 2, unlike the 1 given for an
    // invalid program.
    const std::vector<std::vector<std::string>> usage = {
        {}, {"check"}, {"check", "a", "b"}, {"save", "a"}, {"frobnicate", "a"}, {"--dir"},
    };
    for (const auto& args : usage) {
        const RunResult run = Run(args);
        EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(run.err.find("usage"), std::string::npos);
    }
    const RunResult missing = RunDemo({"check", (work.path() / "missing.VXp").string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos);

    const RunResult unwritable = RunDemo(
        {"save", Demo("logika.VXp").string(), (work.path() / "no" / "such" / "x.VXp").string()});
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos);
}

} // namespace
} // namespace vx::test
