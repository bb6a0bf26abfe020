// vxsim: a virtual telemetry module on a pseudo-terminal (RS frames) and UDP (UDP frames).
#include "tools/vxsim/control_client.h"
#include "tools/vxsim/options.h"
#include "tools/vxsim/simulator.h"

#include <cstdio>
#include <string>
#include <vector>

// The first argument picks the mode. "--help" or "-h" prints the usage text. "ctl SOCKET
// COMMAND..." sends one control command and returns SendControl's exit code. Anything else is
// parsed as options, and the simulator is started and run. Usage and start-up errors exit with 2.
int main(int argc, char** argv) {
    using namespace vx::sim;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (!args.empty() && args[0] == "ctl") {
        if (args.size() < 3) {
            std::fputs("usage: vxsim ctl SOCKET COMMAND...\n", stderr);
            return 2;
        }
        std::string command;
        for (size_t i = 2; i < args.size(); ++i) {
            // The command words are joined with single blanks, so the spacing inside a quoted
            // argument is passed on as written.
            command += (i > 2 ? " " : "") + args[i];
        }
        return SendControl(args[1], command);
    }
    Options options;
    if (const std::string error = ParseOptions(args, options); !error.empty()) {
        std::fprintf(stderr, "vxsim: %s\n(see vxsim --help)\n", error.c_str());
        return 2;
    }
    Simulator simulator(std::move(options));
    if (const std::string error = simulator.Start(); !error.empty()) {
        std::fprintf(stderr, "vxsim: %s\n", error.c_str());
        return 2;
    }
    return simulator.Run();
}
