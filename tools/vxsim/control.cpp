/*
 * Interprets control-socket commands, one text line in and one "ok ..." or "error ..." line out.
 * ExecuteControl drops a trailing carriage return, splits the line into blank-separated words and
 * picks a module. A leading "@IPv4" word chooses the module; otherwise the context's first module
 * is used. ExecuteControl itself handles the commands that act on the whole simulator: ping, quit,
 * the fault switches and mark. Every other command goes to ModuleCommand, which reads or changes
 * the chosen SimModule's state and asks the context to save the state file after a change. Rest
 * recovers the text after the first words exactly as typed, so values containing blanks survive
 * the split.
 */
#include "tools/vxsim/control.h"

#include "tools/vxsim/program_file.h"

#include <arpa/inet.h>

#include <cstdio>
#include <sstream>
#include <vector>

namespace vx::sim {
namespace {

// Splits at any run of whitespace, so "  row   3 " gives {"row", "3"}; an empty or all-blank line
// gives no words.
std::vector<std::string> Split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// Everything after the first `count` words, as typed.
std::string Rest(const std::string& line, size_t count) {
    // Each pass skips the blanks before a word and then the word itself. Running out of words
    // gives npos and an empty result. For Rest("set serial=1A", 1) the loop stops on the blank
    // after "set", and the next step moves on to "serial=1A".
    size_t pos = 0;
    for (size_t i = 0; i < count; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        pos = line.find_first_of(" \t", pos);
        if (pos == std::string::npos) {
            return {};
        }
    }
    pos = line.find_first_not_of(" \t", pos);
    return pos == std::string::npos ? std::string() : line.substr(pos);
}

// Replaces the blank at position 10 of the stored date with "T", so every key=value pair stays one
// blank-free token.
std::string Show(const SimModule& m) {
    const ModuleState& s = m.module.state();
    char id[4];
    // Two hexadecimal digits and the terminator fill the 4-byte buffer exactly.
    std::snprintf(id, sizeof id, "%02X", unsigned(s.configId));
    return "ok address=" + AddressText(m.address) + " config_id=" + id + " serial=" + s.serial +
           " date=" + s.date.substr(0, 10) + "T" + s.date.substr(11) +
           " running=" + (s.running ? "1" : "0") + " read_lock=" + (s.readLock ? "1" : "0") +
           " rows=" + std::to_string(s.program.size()) +
           " access=" + (m.module.accessGranted() ? "1" : "0") + " password=" + s.password;
}

// stoul throws for text that does not start with a number and for values out of range; both are
// caught here.
std::string Row(const SimModule& m, const std::string& text) {
    unsigned long number = 0;
    try {
        number = std::stoul(text);
    } catch (const std::exception&) {
        return "error row: expected a row number";
    }
    const auto& program = m.module.state().program;
    // A row past the end of the stored program prints as a default ProgramRow rather than an
    // error.
    const ProgramRow row = number < program.size() ? program[number] : ProgramRow{};
    char line[80];
    std::snprintf(line, sizeof line, "ok %04X %08X %08X %08X %08X %08X", unsigned(row.function),
                  unsigned(row.words[0]), unsigned(row.words[1]), unsigned(row.words[2]),
                  unsigned(row.words[3]), unsigned(row.words[4]));
    return line;
}

// Any blank in FormatSpace's text becomes a comma, so each space stays a single key=value token in
// the answer line.
std::string Spaces(const SimModule& m) {
    std::string text = "ok";
    for (const Space space : kSpaces) {
        std::string words = FormatSpace(m.module.state().SpaceWordsOf(space));
        for (char& c : words) {
            c = c == ' ' ? ',' : c;
        }
        text += " " + std::string(SpaceKey(space)) + "=" + words;
    }
    return text;
}

// ExecuteControl only calls this with at least one word, so words[0] exists.
std::string ModuleCommand(SimContext& context, SimModule& m, const std::string& line) {
    const std::vector<std::string> words = Split(line);
    const std::string& command = words[0];
    if (command == "show") {
        return Show(m);
    }
    if (command == "row" && words.size() == 2) {
        return Row(m, words[1]);
    }
    if (command == "spaces") {
        return Spaces(m);
    }
    if (command == "set" && words.size() >= 2) {
        // Taken with Rest rather than from words, so a value with blanks, such as a password, is
        // kept whole.
        const std::string assignment = Rest(line, 1);
        const size_t equals = assignment.find('=');
        if (equals == std::string::npos) {
            return "error set: expected KEY=VALUE";
        }
        // The setting is applied to a copy, and the module's state is replaced only when
        // ApplySetting reports no error, so a rejected value leaves the module untouched.
        ModuleState changed = m.module.state();
        const std::string error =
            ApplySetting(changed, assignment.substr(0, equals), assignment.substr(equals + 1));
        if (!error.empty()) {
            return "error " + error;
        }
        m.module.state() = std::move(changed);
        // The in-memory state has already changed even when saving fails; the answer says so.
        return context.Save(m) ? "ok" : "error changed, but the state file was not saved";
    }
    if (command == "load-program" && words.size() >= 2) {
        std::vector<ProgramRow> rows;
        const std::string error = ReadProgramFile(Rest(line, 1), rows);
        if (!error.empty()) {
            return "error " + error;
        }
        // Replaces the program directly, outside the module's own write session; access and any
        // rows being written are left as they are.
        m.module.state().program = std::move(rows);
        if (!context.Save(m)) {
            return "error loaded, but the state file was not saved";
        }
        return "ok " + std::to_string(m.module.state().program.size());
    }
    if (command == "save") {
        // Only save rejects a module without a state file up front; set and load-program leave
        // that case to context.Save.
        if (!m.stateFile) {
            return "error this module has no state file";
        }
        return context.Save(m) ? "ok" : "error state file not saved";
    }
    return "error unknown command: " + command;
}

} // namespace

std::string ExecuteControl(SimContext& context, const std::string& text) {
    std::string line = text;
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    std::vector<std::string> words = Split(line);
    if (words.empty()) {
        return "error empty command";
    }
    // With no address word, commands go to the first module.
    SimModule* module = &context.modules.front();
    // Split never returns empty words, so words[0][0] exists.
    if (words[0][0] == '@') {
        in_addr address{};
        if (::inet_pton(AF_INET, words[0].c_str() + 1, &address) != 1) {
            return "error bad module address " + words[0].substr(1);
        }
        // Converted to host byte order so it compares with SimModule::address.
        const uint32_t wanted = ntohl(address.s_addr);
        module = nullptr;
        // No early exit, so if two modules share an address, the last one in the list wins.
        for (SimModule& m : context.modules) {
            module = m.address == wanted ? &m : module;
        }
        if (module == nullptr || words.size() < 2) {
            return module == nullptr ? "error no module " + words[0].substr(1)
                                     : "error expected a command after the address";
        }
        // Removing the address word leaves ModuleCommand the same line it would see without an
        // address.
        line = Rest(line, 1);
        words.erase(words.begin());
    }
    const std::string& command = words[0];
    if (command == "ping") {
        return "ok";
    }
    if (command == "quit") {
        context.quit = true;
        return "ok";
    }
    if (command == "faults") {
        return "ok " + context.faults.Describe();
    }
    if (command == "clear-faults") {
        context.faults.Clear();
        return "ok";
    }
    if (command == "mark") {
        // The note is the rest of the line as typed and may be empty.
        context.transcript.Note(Rest(line, 1));
        return "ok";
    }
    if (command == "silence-after" || command == "drop-every" || command == "duplicate" ||
        command == "reorder" || command == "delay" || command == "corrupt-crc-every" ||
        command == "baud" || command == "error") {
        // The value may hold blanks ("error 71 00 05=15").
        const std::string value = Rest(line, 1);
        // Every fault switch needs a value; Faults::Set validates the value itself.
        if (value.empty()) {
            return "error " + command + ": expected a value";
        }
        const std::string error = context.faults.Set(command, value);
        return error.empty() ? "ok" : "error " + error;
    }
    // Everything else, including unknown commands, goes to the chosen module.
    return ModuleCommand(context, *module, line);
}

} // namespace vx::sim
