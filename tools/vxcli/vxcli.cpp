// vxcli: headless use of the program model.
//   vxcli [--dir DIR] check FILE
//   vxcli [--dir DIR] show FILE
//   vxcli [--dir DIR] save IN OUT
//   vxcli [--dir DIR] export IN OUT
//   vxcli [--dir DIR] module status|read OUT|write IN [--lock]|run|stop|clear MASK
// Catalogues (Function.VXf, Var.VXv) come from DIR or the current folder, language texts
// from VXprog.VXl as the editor takes them.
#include "tools/vxcli/cli_commands.h"
#include "tools/vxcli/module_command.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: vxcli [--dir DIR] check FILE\n"
                               "       vxcli [--dir DIR] show FILE\n"
                               "       vxcli [--dir DIR] save IN OUT\n"
                               "       vxcli [--dir DIR] export IN OUT\n"
                               "       vxcli [--dir DIR] module [--rs DEVICE | --udp ADDRESS]\n"
                               "             [--password TEXT] [--trace] status | read OUT |\n"
                               "             write IN [--lock] | run | stop | clear MASK\n";

int UsageError(std::string_view problem) {
    std::cerr << "vxcli: " << problem << "\n" << kUsage;
    return vx::cli::kExitError;
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path dir = ".";
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--dir") {
            if (i + 1 >= argc) {
                return UsageError("--dir needs a folder");
            }
            dir = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return vx::cli::kExitOk;
        } else {
            words.emplace_back(arg);
        }
    }
    if (words.empty()) {
        return UsageError("no command");
    }
    const vx::cli::CliContext context{dir, std::cout, std::cerr};
    const std::string& command = words[0];
    if (command == "module") {
        return vx::cli::Module(context, words);
    }
    const auto needs = [&](size_t files) { return words.size() == files + 1; };
    if (command == "check" || command == "show") {
        if (!needs(1)) {
            return UsageError(command + " takes one file");
        }
        return command == "check" ? vx::cli::Check(context, words[1])
                                  : vx::cli::Show(context, words[1]);
    }
    if (command == "save" || command == "export") {
        if (!needs(2)) {
            return UsageError(command + " takes an input and an output file");
        }
        return command == "save" ? vx::cli::Save(context, words[1], words[2])
                                 : vx::cli::Export(context, words[1], words[2]);
    }
    return UsageError("unknown command " + command);
}
