/*
 * Runs one vxcli module command against a module over a serial device or UDP. It parses the words,
 * sets up an off-screen QApplication, loads catalogues and texts, and reads the program file when
 * writing. It then overrides the connection settings for this run and builds a ModuleLink and
 * ModuleSequences around local state variables that the link gets by address. After Connect it
 * runs exactly one of status, read, write, run, stop or clear and maps the int16_t result to an
 * exit code.
 */
#include "tools/vxcli/module_command.h"

#include "common/services/settings.h"
#include "editor/model/program_file.h"
#include "editor/operations/module_sequences.h"
#include "editor/operations/selection.h"
#include "tools/vxcli/module_host.h"
#include "tools/vxcli/module_settings.h"

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <thread>
#include <unistd.h>

namespace vx::cli {

namespace {

constexpr const char* kModuleUsage =
    "usage: vxcli [--dir DIR] module [--rs DEVICE | --udp ADDRESS] [--password TEXT] [--trace]\n"
    "             status | read OUT.VXp | write IN.VXp [--lock] | run | stop | clear MASK\n";

// The status poll's tick: the window ticks every second; headless the poll may run faster,
// every step still waits for its request's answer.
constexpr auto kPollTick = std::chrono::milliseconds(200);
// Upper bound on the status poll loop; without an answer by then, status prints STS_03 and exits
// with kExitTimeout.
constexpr auto kStatusLimit = std::chrono::seconds(60);

struct Arguments {
    std::string command;
    std::vector<std::string> files;
    std::string rs;
    std::string udp;
    std::optional<std::string> password;
    bool lock = false;
    bool trace = false;
};

std::optional<Arguments> Parse(const CliContext& context, const std::vector<std::string>& words) {
    Arguments args;
    // words[0] is skipped. Options may appear anywhere; the first other word becomes the command
    // and later ones its arguments. So "--rs /dev/ttyS0 write p.VXp --lock" gives command write,
    // files {p.VXp}, rs set and lock on.
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Takes the next word as the option's value; an option in last place makes the whole parse
        // fail.
        const auto value = [&](std::string& into) {
            if (i + 1 >= words.size()) {
                return false;
            }
            into = words[++i];
            return true;
        };
        std::string text;
        if (word == "--rs") {
            if (!value(args.rs)) {
                return std::nullopt;
            }
        } else if (word == "--udp") {
            if (!value(args.udp)) {
                return std::nullopt;
            }
        } else if (word == "--password") {
            if (!value(text)) {
                return std::nullopt;
            }
            args.password = text;
        } else if (word == "--lock") {
            args.lock = true;
        } else if (word == "--trace") {
            args.trace = true;
        } else if (args.command.empty()) {
            args.command = word;
        } else {
            args.files.push_back(word);
        }
    }
    // read, write and clear take exactly one argument (for clear it is the mask) and the others
    // take none, so "status run" is refused rather than run as status.
    const size_t files =
        args.command == "read" || args.command == "write" || args.command == "clear" ? 1 : 0;
    const bool known = args.command == "status" || args.command == "read" ||
                       args.command == "write" || args.command == "run" || args.command == "stop" ||
                       args.command == "clear";
    // --rs and --udp together, or --lock with any command but write, are refused as well.
    if (!known || args.files.size() != files || (!args.rs.empty() && !args.udp.empty()) ||
        (args.lock && args.command != "write")) {
        static_cast<void>(context);
        return std::nullopt;
    }
    return args;
}

// Positive results mean success, and kResultTimeout and kResultLost map to kExitTimeout. Zero and
// every other negative value map to kExitModule.
int ExitFor(int16_t result) {
    if (result > 0) {
        return kExitOk;
    }
    if (result == kResultTimeout || result == kResultLost) {
        return kExitTimeout;
    }
    return kExitModule;
}

std::optional<uint8_t> ParseMask(const std::string& text) {
    char* end = nullptr;
    // Base 0 accepts decimal, 0x hex and 0-prefixed octal: "0x1F" gives 31 and "017" gives 15,
    // while "256" and "12a" are refused. The explicit empty test is needed because strtol on ""
    // returns 0 with end at the terminator, which would pass the *end check.
    const long value = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || value < 0 || value > 255) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

// The module side of nothing: the headless tool has no view to refresh.
class NoView : public ProgramSide {};

} // namespace

int Module(const CliContext& context, const std::vector<std::string>& words) {
    const std::optional<Arguments> parsed = Parse(context, words);
    if (!parsed) {
        context.err << "vxcli: wrong module command\n" << kModuleUsage;
        return kExitError;
    }
    const Arguments& args = *parsed;
    std::optional<uint8_t> mask;
    // The mask is checked before the application and the connection exist, so a bad mask returns
    // kExitError straight away.
    if (args.command == "clear") {
        mask = ParseMask(args.files[0]);
        if (!mask) {
            context.err << "vxcli: MASK must be a number from 0 to 255\n";
            return kExitError;
        }
    }

    // The engine's channel window is a widget; without a screen it lives off-screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Set only when unset or empty, so a platform already chosen in the environment is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // argc and argv are declared before application so they outlive it, as QApplication requires.
    int argc = 1;
    char name[] = "vxcli";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    Catalogues catalogues;
    catalogues.functions.LoadFile(context.catalogueDir / "Function.VXf");
    catalogues.variables.LoadFile(context.catalogueDir / "Var.VXv");
    ModelTexts texts;
    texts.Load();
    texts.ApplyTo(catalogues);
    ProgramGrid grid;
    LabelBook labels;
    if (args.command == "write") {
        const OpenResult opened = OpenProgramFile(args.files[0], grid, labels, catalogues);
        if (opened.status != OpenStatus::Opened) {
            context.err << "vxcli: cannot read " << args.files[0] << "\n";
            return kExitError;
        }
    }

    TemporarySettings temporary;
    ModuleSelection selection = ReadSelection();
    bool socketUdp = SocketUdpSetting();
    if (!args.rs.empty()) {
        // The device goes into the setting whose key is built from the RS_Com index, read with a
        // default of 1, for example "ComDevice1".
        temporary.SetText("ComDevice" + std::to_string(GET_INT_KEY("Settings", "RS_Com", 1)),
                          args.rs);
        selection.localRs = true;
    } else if (!args.udp.empty()) {
        temporary.SetInt("SocketUDP", 1);
        temporary.SetInt("Internet", 1);
        selection.localRs = false;
        selection.ip = args.udp;
        socketUdp = true;
    }
    if (args.password) {
        selection.password = *args.password;
    }

    TerminalHost host(context.out, context.err, isatty(STDERR_FILENO) != 0, args.trace);
    // These locals are handed to the link by address and declared before it, so they outlive it.
    // rowCount stays -1 unless the link changes it, and status prints it as is.
    int channelIndex = selection.localRs ? 0 : 1;
    bool channelOpen = false;
    bool exchangeBusy = false;
    bool statusPending = false;
    int statusBudget = 0;
    bool linkStarted = false;
    int16_t rowCount = -1;
    ModuleLink link(host,
                    {&channelIndex, &channelOpen, &exchangeBusy, &statusPending, &statusBudget,
                     &linkStarted, &rowCount, &socketUdp},
                    EnginePort());
    link.SetModule(selection.ip, selection.password);
    NoView view;
    ModuleSequences sequences(link, grid, catalogues, labels, texts, view);

    if (!sequences.Connect()) {
        sequences.ShowNotConnected();
        return kExitNotConnected;
    }
    int exitCode = kExitOk;
    if (args.command == "status") {
        const auto limit = std::chrono::steady_clock::now() + kStatusLimit;
        // Each round takes one poll step, waits one link step, then sleeps kPollTick. The loop
        // ends when host.statuses becomes non-zero or kStatusLimit passes.
        while (host.statuses == 0 && std::chrono::steady_clock::now() < limit) {
            sequences.PollStep();
            link.WaitStep();
            std::this_thread::sleep_for(kPollTick);
        }
        if (host.answered) {
            context.out << host.Text("STS_00") << host.Text(host.running ? "STS_01" : "STS_02")
                        << "\n";
            context.out << "rows " << rowCount << "\n";
        } else {
            context.out << host.Text("STS_03") << "\n";
            exitCode = kExitTimeout;
        }
    } else if (args.command == "read") {
        const int16_t result = sequences.Read();
        exitCode = ExitFor(result);
        if (result > 0) {
            std::string message;
            // A program that fails validation is still written, with kExitInvalid. A write failure
            // then overrides that with kExitError, and the row count is printed only after a
            // successful write.
            if (!CheckProgram(grid, labels, catalogues, texts, message)) {
                context.err << "vxcli: " << message << "\n";
                exitCode = kExitInvalid;
            }
            if (!WriteProgramFile(args.files[0], grid, labels, catalogues)) {
                context.err << "vxcli: cannot write " << args.files[0] << "\n";
                exitCode = kExitError;
            } else {
                context.out << "rows " << sequences.RowsTransferred() << "\n";
            }
        }
    } else if (args.command == "write") {
        const int16_t result = sequences.Write(args.lock);
        // kNotStarted is tested before ExitFor, so it gives kExitInvalid rather than the code
        // ExitFor would map it to.
        exitCode = result == ModuleSequences::kNotStarted ? kExitInvalid : ExitFor(result);
        if (result > 0) {
            context.out << "rows " << sequences.RowsTransferred() << "\n";
        }
    } else if (args.command == "run" || args.command == "stop") {
        exitCode = ExitFor(sequences.RunStop(args.command == "stop"));
    } else {
        // The mask is set here because the command, already validated, can only be clear.
        exitCode = ExitFor(sequences.Clear(&*mask));
    }
    // Connect is called once more after the command and its result is ignored; the exit code is
    // already fixed.
    sequences.Connect();
    return exitCode;
}

} // namespace vx::cli
