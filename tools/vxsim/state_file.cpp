/*
 * Reads and writes a module's state as key=value text, with the program kept in a separate program
 * file. Load parses the state file line by line and passes every key except program to
 * ApplySetting, whose errors come back prefixed with the file and line number. The program key
 * only renames the program file, which is read after all the lines. Save writes the program file
 * first, skipping it when its parsed rows already equal the state's program, and then writes the
 * settings from FormatSettings followed by a program= line naming that file.
 */
#include "tools/vxsim/state_file.h"

#include "tools/vxsim/program_file.h"
#include "tools/vxsim/text_file.h"

#include <cstdio>
#include <sstream>

namespace vx::sim {
namespace {

// Strips blanks, tabs, CR and LF; an all-blank string gives empty text.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Accepts only exactly "0" or "1"; on an error the flag keeps its old value.
std::string ParseFlag(const std::string& value, bool& flag) {
    if (value == "0" || value == "1") {
        flag = value == "1";
        return {};
    }
    return "value must be 0 or 1";
}

// A short list is padded with zero words up to count, so "1 A2" with count 4 becomes 0001 00A2
// 0000 0000, and an empty value gives count zeros. More than count words is an error. `words` is
// replaced only on success.
std::string ParseWords(const std::string& value, std::vector<uint16_t>& words, size_t count) {
    std::vector<uint16_t> parsed;
    std::istringstream in(value);
    std::string word;
    while (in >> word) {
        // The digit check keeps every value below 0x10000 and stops stoul from throwing.
        if (word.size() > 4 ||
            word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return "words must be hexadecimal numbers of up to 4 digits";
        }
        parsed.push_back(uint16_t(std::stoul(word, nullptr, 16)));
    }
    if (parsed.size() > count) {
        return "at most " + std::to_string(count) + " words";
    }
    parsed.resize(count, 0);
    words = std::move(parsed);
    return {};
}

} // namespace

std::string FormatSpace(const std::vector<uint16_t>& words) {
    std::string text;
    // Room for a blank, four digits and the terminator; a uint16_t never needs more than four
    // hexadecimal digits.
    char buffer[8];
    for (const uint16_t word : words) {
        // A blank goes before every word but the first: {1, 0xA2} gives "0001 00A2", which
        // ParseWords reads back.
        std::snprintf(buffer, sizeof buffer, "%s%04X", text.empty() ? "" : " ", unsigned(word));
        text += buffer;
    }
    return text;
}

// "unknown key" stays the error unless the key matches one of the kSpaces keys; each field is
// assigned only after its check passes.
std::string ApplySetting(ModuleState& state, const std::string& key, const std::string& value) {
    std::string error;
    if (key == "password") {
        error = CheckPassword(value);
        if (error.empty()) {
            state.password = value;
        }
    } else if (key == "config_id") {
        // Exactly two hexadecimal digits, e.g. "0a" gives 10.
        if (value.size() == 2 &&
            value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
            state.configId = uint8_t(std::stoul(value, nullptr, 16));
        } else {
            error = "configuration id must be 2 hexadecimal digits";
        }
    } else if (key == "serial") {
        error = CheckSerial(value);
        if (error.empty()) {
            state.serial = value;
        }
    } else if (key == "date") {
        error = CheckDate(value);
        if (error.empty()) {
            state.date = value;
        }
    } else if (key == "running") {
        error = ParseFlag(value, state.running);
    } else if (key == "read_lock") {
        error = ParseFlag(value, state.readLock);
    } else {
        error = "unknown key";
        for (const Space space : kSpaces) {
            if (key == SpaceKey(space)) {
                error = ParseWords(value, state.SpaceWordsOf(space), SpaceWords(space));
            }
        }
    }
    // Errors are prefixed with the key, e.g. "running: value must be 0 or 1".
    return error.empty() ? error : key + ": " + error;
}

std::string FormatSettings(const ModuleState& state) {
    char id[4];
    // Written as two uppercase digits, the form ApplySetting requires when the file is read back.
    std::snprintf(id, sizeof id, "%02X", unsigned(state.configId));
    std::string text;
    text += "password=" + state.password + "\n";
    text += "config_id=" + std::string(id) + "\n";
    text += "serial=" + state.serial + "\n";
    text += "date=" + state.date + "\n";
    text += "running=" + std::string(state.running ? "1" : "0") + "\n";
    text += "read_lock=" + std::string(state.readLock ? "1" : "0") + "\n";
    for (const Space space : kSpaces) {
        text += std::string(SpaceKey(space)) + "=" + FormatSpace(state.SpaceWordsOf(space)) + "\n";
    }
    return text;
}

// The default program file is the state file's stem plus .VXp, e.g. mod1.state gives mod1.VXp,
// until a program line in Load replaces it.
StateFile::StateFile(std::filesystem::path file) : file_(std::move(file)) {
    programName_ = file_.stem().string() + ".VXp";
}

// An absolute program name replaces the folder entirely, because path operator/ discards the left
// side.
std::filesystem::path StateFile::programPath() const {
    return file_.parent_path() / programName_;
}

std::string StateFile::Load(ModuleState& state) {
    std::error_code ignored;
    // An error from exists is ignored and treated as a missing file.
    if (!std::filesystem::exists(file_, ignored)) {
        // A program file already next to a new state file is the module's program, never
        // something to overwrite.
        return std::filesystem::exists(programPath(), ignored)
                   ? ReadProgramFile(programPath(), state.program)
                   : std::string();
    }
    std::string text;
    if (!ReadTextFile(file_, text)) {
        return "cannot read " + file_.string();
    }
    std::istringstream lines(text);
    std::string line;
    size_t number = 0;
    bool hasProgram = false;
    while (std::getline(lines, line)) {
        ++number;
        // CR is cut before the value is taken, so the raw password of a CRLF file never ends in
        // CR.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') {
            continue;
        }
        // Splitting happens at the first '=', so any later '=' stays in the value.
        const size_t equals = line.find('=');
        const std::string where = file_.string() + ":" + std::to_string(number) + ": ";
        if (equals == std::string::npos) {
            return where + "expected key=value";
        }
        const std::string key = Trim(line.substr(0, equals));
        // The password keeps its blanks: only the line end is cut.
        const std::string value =
            key == "password" ? line.substr(equals + 1) : Trim(line.substr(equals + 1));
        // The last program line wins; it changes only the file name, not the state.
        if (key == "program") {
            programName_ = value;
            hasProgram = true;
            continue;
        }
        const std::string error = ApplySetting(state, key, value);
        if (!error.empty()) {
            return where + error;
        }
    }
    // Even without a program line, a program file of the current name is read if it exists.
    if (hasProgram || std::filesystem::exists(programPath(), ignored)) {
        return ReadProgramFile(programPath(), state.program);
    }
    // With no program file at all the program is emptied, rather than keeping whatever the state
    // held before.
    state.program.clear();
    return {};
}

std::string StateFile::Save(const ModuleState& state) const {
    // A program file that already holds this program keeps its labels and comments.
    std::vector<ProgramRow> onDisk;
    std::string text;
    // Any read or parse failure counts as different, so the program file is rewritten.
    const bool same = ReadTextFile(programPath(), text) && ParseProgram(text, onDisk).empty() &&
                      onDisk == state.program;
    // When the program write fails, the state file is left untouched.
    if (!same && !WriteFileAtomically(programPath(), FormatProgram(state.program))) {
        return "cannot write " + programPath().string();
    }
    // The program line comes last and names programName_, which includes a name taken over from
    // the loaded file.
    const std::string settings =
        "# vxsim module state\n" + FormatSettings(state) + "program=" + programName_ + "\n";
    if (!WriteFileAtomically(file_, settings)) {
        return "cannot write " + file_.string();
    }
    return {};
}

} // namespace vx::sim
