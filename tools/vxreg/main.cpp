// vxreg: inspects and edits the settings store ($VX_HOME/registry.db).
#include "tools/vxreg/commands.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

namespace {

// Printed to stdout when help is asked for, and to stderr when no command or an unknown command is
// given.
constexpr const char* kUsageText =
    "usage: vxreg COMMAND ...\n"
    "  init                                   create the settings tree and its initial values\n"
    "  tree [KEYPATH]                         list keys and values (default: the settings root)\n"
    "  get KEYPATH NAME                       print a value (exit 1 when missing)\n"
    "  set KEYPATH NAME --string TEXT | --int N | --binary HEX\n"
    "                                         store a text, a 32-bit number or bytes\n"
    "  delete KEYPATH [NAME]                  delete a value, or the key with all below it\n"
    "  get-code KEYPATH NAME [--pass P]       print a coded value in plain text\n"
    "  set-code KEYPATH NAME TEXT [--pass P]  store a text coded\n"
    "  import FILE.reg                        apply a registry file\n"
    "  export KEYPATH FILE.reg [--regedit4]   write a key tree to a registry file\n"
    "KEYPATH is a full path such as HKLM\\SOFTWARE\\Tarvelon\\VXconfig\\Settings\n"
    "(HKEY_LOCAL_MACHINE, HKLM, HKEY_CURRENT_USER, HKCU). NAME @ is the unnamed value.\n"
    "--int under the settings root stores the decimal text the settings functions read;\n"
    "elsewhere a 32-bit number. Values larger than the settings functions read back (texts\n"
    "over 1023 characters, other values over 1024 bytes) are refused. REGEDIT4 files are\n"
    "written in Windows-1250. The pass phrase defaults to the system's own. VX_HOME selects\n"
    "the store.\n";

// Options are read from argv[2] onward, after the command word. Options that take a value are
// stored through pointers to members of Arguments, so a repeated option keeps its last value. Only
// words longer than two characters that begin with "--" are checked as options, so "--" and "-x"
// become positional arguments. For example, "set K N --int 5" yields positional {K, N} and number
// "5".
bool ParseArguments(int argc, char** argv, vxreg::Arguments& args, std::string& error) {
    const std::map<std::string_view, std::optional<std::string> vxreg::Arguments::*> options = {
        {"--string", &vxreg::Arguments::text},
        {"--int", &vxreg::Arguments::number},
        {"--binary", &vxreg::Arguments::hex},
        {"--pass", &vxreg::Arguments::pass},
    };
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--regedit4") {
            args.regedit4 = true;
            continue;
        }
        if (const auto option = options.find(arg); option != options.end()) {
            // An option given as the last word has no value, which is a usage error.
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            args.*(option->second) = argv[++i];
            continue;
        }
        if (arg.size() > 2 && arg.starts_with("--")) {
            error = "unknown option " + std::string(arg);
            return false;
        }
        args.positional.emplace_back(arg);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // With no arguments the usage goes to stderr with kUsage. "--help" or "help" prints it to
    // stdout with kOk.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        std::fputs(kUsageText, argc < 2 ? stderr : stdout);
        return argc < 2 ? vxreg::kUsage : vxreg::kOk;
    }
    // Maps each command word to its handler. Options are parsed only after the command is found,
    // so an unknown command is reported before any bad option.
    const std::map<std::string_view, int (*)(const vxreg::Arguments&)> commands = {
        {"init", vxreg::Init},        {"tree", vxreg::Tree},     {"get", vxreg::Get},
        {"set", vxreg::Set},          {"delete", vxreg::Delete}, {"get-code", vxreg::GetCode},
        {"set-code", vxreg::SetCode}, {"import", vxreg::Import}, {"export", vxreg::Export},
    };
    const auto command = commands.find(argv[1]);
    if (command == commands.end()) {
        std::fprintf(stderr, "vxreg: unknown command '%s'\n%s", argv[1], kUsageText);
        return vxreg::kUsage;
    }
    vxreg::Arguments args;
    std::string error;
    if (!ParseArguments(argc, argv, args, error)) {
        return vxreg::UsageError(error);
    }
    // The handler's result becomes the process exit code.
    return command->second(args);
}
