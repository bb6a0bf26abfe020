/*
 * Reads the two module catalogues into memory and answers lookups on them. FunctionCatalogue keeps
 * a fixed table whose first slots hold the built-in operators and whose later slots take
 * Function.VXf records in file order. VarCatalogue keeps Var.VXv entries in a list and rebuilds
 * name maps and per-space address maps with BuildIndexes after every change. Both loaders go
 * through ReadWholeFile, split bytes by character class rather than by lines, cut overlong fields
 * with a warning and return the warnings to the caller. Searches by name or address consider only
 * entries before the first empty name, except FindLooseAll.
 */
#include "editor/model/catalogue.h"

#include "common/platform/utf8.h"
#include "editor/model/number_text.h"
#include "editor/model/text_fold.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>

namespace vx {
namespace {

// A UTF-8 byte order mark at the start of either file is skipped before parsing.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Reset copies these into the first slots; each code equals its slot index.
const std::array<FunctionDef, kBuiltinCount> kBuiltins = {{
    {0, "iloczyn logiczny X i Y", "bool", "bool", "bool"},
    {1, "suma logiczna X i Y", "bool", "bool", "bool"},
    {2, "czy logiczne X i Y różne", "bool", "bool", "bool"},
    {3, "negowanie X", "bool", "", "bool"},
    {4, "czy X większe od Y", "word", "word", "bool"},
    {5, "czy X mniejsze od Y", "word", "word", "bool"},
    {6, "czy X większe równe Y", "word", "word", "bool"},
    {7, "czy X mniejsze równe Y", "word", "word", "bool"},
    {8, "czy X jest równe Y", "word", "word", "bool"},
    {9, "czy X różne od Y", "word", "word", "bool"},
    {10, "kopiowanie liczby X", "word", "", "word"},
    {11, "kopiowanie stanu X", "bool", "", "bool"},
    {12, "dzielenie X przez Y", "word", "word", "word"},
    {13, "mnożenie X przez Y", "word", "word", "word"},
    {14, "odejmowanie Y od X", "word", "word", "word"},
    {15, "dodawanie Y do X", "word", "word", "word"},
}};

// Returned for indexes outside the table, so callers always get a reference to an entry with empty
// fields.
const FunctionDef& FreeEntry() {
    static const FunctionDef free;
    return free;
}

// Reads a whole catalogue file; false when it is missing or cannot be read. Anything but a
// regular file of sensible size is refused with a warning before it is opened: a link to a
// device or a pipe would never end or never answer.
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes,
                   std::vector<std::string>& warnings) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    // A missing file, or one whose status cannot be read, fails without a warning; the caller then
    // resets its catalogue.
    if (error || !std::filesystem::exists(status)) {
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        warnings.push_back(file.string() + " is not a regular file; not read");
        return false;
    }
    // A size that cannot be read is reported as too large.
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kCatalogueMaxBytes) {
        warnings.push_back(file.string() + " is larger than " + std::to_string(kCatalogueMaxBytes) +
                           " bytes; not read");
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The size is checked again after reading, in case the file grew after file_size was taken.
    return !in.bad() && bytes.size() <= kCatalogueMaxBytes;
}

// A field cut to its limit, with a warning when the cut took something away.
std::string Limited(std::string_view field, std::size_t maxChars, const std::string& what,
                    std::vector<std::string>& warnings) {
    // Lengths count UTF-8 characters, not bytes. Example with maxChars 3: "abcd" is kept as "abc",
    // and the warning quotes both texts.
    if (Utf8Length(field) <= maxChars) {
        return std::string(field);
    }
    std::string cut = Utf8Cut(field, maxChars);
    warnings.push_back(what + " \"" + std::string(field) + "\" is longer than " +
                       std::to_string(maxChars) + " characters; kept as \"" + cut + "\"");
    return cut;
}

// Var.VXv: every byte outside 0x21..0x7F separates fields.
bool IsVarBlank(unsigned char c) {
    // So spaces, tabs, line ends and every byte from 0x80 up end a field, while 0x7F belongs to
    // one.
    return c < 0x21 || c > 0x7F;
}

// Signed decimal as the reader takes it: optional sign and leading digits, the rest
// ignored; no digits gives 0. Kept in 16 bits.
std::uint16_t ReadDecimal16(std::string_view field) {
    // Examples: "12ab" gives 12, "-1" gives 0xFFFF and "70000" gives 4464 (70000 minus 65536).
    // Digits beyond int32's maximum are clamped there before the sign and the 16-bit cut.
    std::size_t i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) {
        negative = field[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = std::min<std::int64_t>(value * 10 + (field[i] - '0'),
                                       std::numeric_limits<std::int32_t>::max());
    }
    if (negative) {
        value = -value;
    }
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

// Hexadecimal field of Var.VXv: lower-cased; without "0x" the first and last characters
// are dropped ("(1a)" -> "1a"); then an optional "0x" and hexadecimal digits are read.
// No digits leaves 0.
std::uint16_t ReadHex16(std::string_view field) {
    std::string text(field);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    // Examples: "(1A)" and "0x1A" both give 0x1A, while a bare "1A" loses both its characters and
    // gives 0. Reading stops at the first non-hex character; the value clamps at 0xFFFFFFFF and
    // then keeps its low 16 bits.
    if (text.find("0x") == std::string::npos) {
        text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    }
    std::string_view rest = text;
    if (rest.starts_with("0x")) {
        rest.remove_prefix(2);
    }
    std::uint64_t value = 0;
    for (const char c : rest) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        }
        if (digit < 0) {
            break;
        }
        value =
            std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(digit), 0xFFFFFFFFu);
    }
    return static_cast<std::uint16_t>(value & 0xFFFFu);
}

} // namespace

const std::array<FunctionDef, kBuiltinCount>& BuiltinOperators() {
    return kBuiltins;
}

// Both tests look for a substring and ignore case, so a direction such as "inout" allows both
// reading and writing.
bool VarDef::CanRead() const {
    return ContainsFold(direction, "in");
}
bool VarDef::CanWrite() const {
    return ContainsFold(direction, "out");
}

// ---------------------------------------------------------------------------------------
// Function catalogue

FunctionCatalogue::FunctionCatalogue() {
    Reset();
}

void FunctionCatalogue::Reset() {
    // Every slot is emptied first, so slots past the built-ins hold empty names until a load fills
    // them; functionsList_ starts empty.
    entries_.fill(FunctionDef{});
    std::copy(kBuiltins.begin(), kBuiltins.end(), entries_.begin());
    functionsList_.clear();
}

CatalogueLoadResult FunctionCatalogue::LoadFile(const std::filesystem::path& file) {
    std::string bytes;
    std::vector<std::string> warnings;
    // A file that cannot be read leaves only the built-ins, with read false and any warnings.
    if (!ReadWholeFile(file, bytes, warnings)) {
        Reset();
        return {false, std::move(warnings)};
    }
    return LoadBytes(bytes);
}

CatalogueLoadResult FunctionCatalogue::LoadBytes(std::string_view bytes) {
    Reset();
    CatalogueLoadResult result;
    result.read = true;

    // The function file is decoded to text first, whereas Var.VXv is parsed as raw bytes.
    const std::string text = DecodeFileLines(bytes);
    std::string_view data = text;
    if (data.starts_with(kUtf8Bom)) {
        data.remove_prefix(kUtf8Bom.size());
    }
    const std::size_t size = data.size();
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    std::size_t pos = 0;
    // Steps over exactly one separator byte, so two tabs in a row leave an empty field between
    // them.
    const auto skipOne = [&] {
        if (pos < size) {
            ++pos;
        }
    };
    // Bytes from 0x20 upwards (spaces belong to the field).
    const auto textField = [&] {
        const std::size_t start = pos;
        while (pos < size && at(pos) >= 0x20) {
            ++pos;
        }
        return data.substr(start, pos - start);
    };
    // Bytes above 0x20.
    const auto wordField = [&] {
        const std::size_t start = pos;
        while (pos < size && at(pos) > 0x20) {
            ++pos;
        }
        return data.substr(start, pos - start);
    };

    // File records fill the slots from kBuiltinCount on. Each record is a code and a name as text
    // fields, spaces included, then three type words, with one separator byte after each field, as
    // in "20<TAB>name<TAB>word<TAB>word<TAB>bool" followed by CR LF.
    int index = kBuiltinCount;
    int record = 0;
    int dropped = 0;
    // The loop below always leaves pos on a byte above 0x20 or at the end, so only a file that
    // begins with a control byte yields no records.
    while (pos < size && at(pos) >= 0x20) {
        ++record;
        const std::string_view codeText = textField();
        skipOne();
        const std::string_view name = textField();
        skipOne();
        const std::string_view typeX = wordField();
        skipOne();
        const std::string_view typeY = wordField();
        skipOne();
        const std::string_view typeResult = wordField();
        // Blanks and line ends after the result type are skipped; any further word on the same
        // line starts the next record.
        while (pos < size && at(pos) <= 0x20) {
            ++pos;
        }

        // Records beyond the table are still parsed, so they can be counted for the warning.
        if (index >= kFunctionCount) {
            ++dropped;
            continue;
        }
        const std::string where = "Function.VXf line " + std::to_string(record) + ": ";
        FunctionDef def;
        // The code keeps its low 16 bits, or is 0 when ParseInteger rejects the text. Example:
        // 70000 becomes 4464.
        const auto code = ParseInteger(TrimBlank(codeText));
        def.code = code ? static_cast<std::uint16_t>(static_cast<std::uint64_t>(*code) & 0xFFFFu)
                        : std::uint16_t{0};
        def.name = Limited(name, kFunctionNameMaxChars, where + "name", result.warnings);
        def.typeX = Limited(typeX, kTypeMaxChars, where + "type of X", result.warnings);
        def.typeY = Limited(typeY, kTypeMaxChars, where + "type of Y", result.warnings);
        def.typeResult =
            Limited(typeResult, kTypeMaxChars, where + "type of the result", result.warnings);
        // Only file names go into functionsList_ here; the built-ins appear in it only after
        // RefillFunctionsList.
        functionsList_.push_back(def.name);
        entries_[static_cast<std::size_t>(index)] = std::move(def);
        ++index;
    }
    if (dropped > 0) {
        result.warnings.push_back(
            "Function.VXf: " + std::to_string(dropped) + " function(s) after the first " +
            std::to_string(kFileFunctionMax) + " were ignored (the catalogue holds 64 entries)");
    }
    return result;
}

void FunctionCatalogue::ApplyLanguageNames(const std::vector<std::string>& names) {
    // Renames slots from 0 in order until the first empty name, and a slot that had no name also
    // gets its index as code. Names are cut to kFunctionNameMaxChars without a warning, and the
    // list is then rebuilt from the whole table.
    for (std::size_t i = 0; i < names.size() && i < entries_.size(); ++i) {
        if (names[i].empty()) {
            break;
        }
        auto& entry = entries_[i];
        if (entry.name.empty()) {
            entry.code = static_cast<std::uint16_t>(i);
        }
        entry.name = Utf8Cut(names[i], kFunctionNameMaxChars);
    }
    RefillFunctionsList();
}

void FunctionCatalogue::RefillFunctionsList() {
    functionsList_.clear();
    // Takes every named slot in table order, skipping empty ones rather than stopping at them.
    for (const auto& entry : entries_) {
        if (!entry.name.empty()) {
            functionsList_.push_back(entry.name);
        }
    }
}

const FunctionDef& FunctionCatalogue::Entry(int index) const {
    if (index < 0 || index >= kFunctionCount) {
        return FreeEntry();
    }
    return entries_[static_cast<std::size_t>(index)];
}

void FunctionCatalogue::SetEntry(int index, FunctionDef def) {
    // Indexes outside the table are ignored without notice.
    if (index >= 0 && index < kFunctionCount) {
        entries_[static_cast<std::size_t>(index)] = std::move(def);
    }
}

int FunctionCatalogue::FindExact(std::string_view name) const {
    for (int i = 0; i < kFunctionCount; ++i) {
        const auto& entry = entries_[static_cast<std::size_t>(i)];
        // Stops at the first empty name, so functions stored after a gap are not found here;
        // FindLooseAll does reach them.
        if (entry.name.empty()) {
            break;
        }
        if (entry.name == name) {
            return i;
        }
    }
    return -1;
}

int FunctionCatalogue::FindLoose(std::string_view name) const {
    // Both sides are trimmed and case-folded before comparing, and the first match in table order
    // wins.
    const std::string wanted = FoldCase(TrimBlank(name));
    for (int i = 0; i < kFunctionCount; ++i) {
        const auto& entry = entries_[static_cast<std::size_t>(i)];
        if (entry.name.empty()) {
            break;
        }
        if (FoldCase(TrimBlank(entry.name)) == wanted) {
            return i;
        }
    }
    return -1;
}

int FunctionCatalogue::FindLooseAll(std::string_view name) const {
    const std::string wanted = FoldCase(TrimBlank(name));
    // An empty or all-blank name matches nothing here, rather than an unnamed slot.
    if (wanted.empty()) {
        return -1;
    }
    for (int i = 0; i < kFunctionCount; ++i) {
        const auto& entry = entries_[static_cast<std::size_t>(i)];
        if (!entry.name.empty() && FoldCase(TrimBlank(entry.name)) == wanted) {
            return i;
        }
    }
    return -1;
}

bool FunctionCatalogue::IsJumpFunction(std::string_view functionCell) const {
    // The jump function is the entry at kJumpFunction; while its name is empty, nothing counts as
    // a jump.
    const auto& jump = entries_[kJumpFunction];
    return !jump.name.empty() && EqualsFold(functionCell, jump.name);
}

bool FunctionCatalogue::IsJumpFunctionExact(std::string_view functionCell) const {
    const auto& jump = entries_[kJumpFunction];
    return !jump.name.empty() && functionCell == jump.name;
}

// ---------------------------------------------------------------------------------------
// Variable catalogue

void VarCatalogue::Clear() {
    // Indexes are rebuilt so that no stale lookup survives the clear.
    entries_.clear();
    BuildIndexes();
}

CatalogueLoadResult VarCatalogue::LoadFile(const std::filesystem::path& file) {
    std::string bytes;
    std::vector<std::string> warnings;
    if (!ReadWholeFile(file, bytes, warnings)) {
        Clear();
        return {false, std::move(warnings)};
    }
    return LoadBytes(bytes);
}

CatalogueLoadResult VarCatalogue::LoadBytes(std::string_view bytes) {
    // The list is emptied directly, because BuildIndexes runs once at the end.
    entries_.clear();
    CatalogueLoadResult result;
    result.read = true;

    std::string_view data = bytes;
    if (data.starts_with(kUtf8Bom)) {
        data.remove_prefix(kUtf8Bom.size());
    }
    const std::size_t size = data.size();
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    std::size_t pos = 0;
    // Returns the run of non-blank bytes at pos and moves past the blanks after it, so a line end
    // only separates one entry's last field from the next entry's first. Missing trailing fields
    // come back empty and read as 0.
    const auto field = [&] {
        const std::size_t start = pos;
        while (pos < size && !IsVarBlank(at(pos))) {
            ++pos;
        }
        const std::string_view text = data.substr(start, pos - start);
        while (pos < size && IsVarBlank(at(pos))) {
            ++pos;
        }
        return text;
    };

    // After each field, pos lands on a byte in 0x21..0x7F or at the end, so the check inside the
    // loop can only stop it at the first byte.
    if (size > 0 && (at(0) < 0x20 || at(0) >= 0x80)) {
        result.warnings.push_back(
            "Var.VXv begins with a line end or a byte outside ASCII: no variables were read");
    } else if (size > 0 && at(0) == 0x20) {
        result.warnings.push_back(
            "Var.VXv begins with a space: its first entry has no name and ends the catalogue");
    }

    // Each entry takes seven fields in order: name, type, direction, first index, count, address
    // and space.
    while (pos < size && entries_.size() < static_cast<std::size_t>(kVarCount)) {
        if (at(pos) < 0x20 || at(pos) >= 0x80) {
            break;
        }
        const std::string where = "Var.VXv entry " + std::to_string(entries_.size() + 1) + ": ";
        VarDef def;
        def.name = Limited(field(), kVarNameMaxChars, where + "name", result.warnings);
        std::string_view type = field();
        // Type long is kept as word, so type filters treat both alike.
        if (type == "long") {
            type = "word";
        }
        def.type = Limited(type, kTypeMaxChars, where + "type", result.warnings);
        def.direction = Limited(field(), kTypeMaxChars, where + "direction", result.warnings);
        def.firstIndex = ReadDecimal16(field());
        def.count = ReadDecimal16(field());
        def.address = ReadHex16(field());
        def.space = ReadHex16(field());
        entries_.push_back(std::move(def));
    }
    // Warns only when data remains after the list is full.
    if (pos < size && entries_.size() == static_cast<std::size_t>(kVarCount)) {
        result.warnings.push_back("Var.VXv: entries after the first " + std::to_string(kVarCount) +
                                  " were ignored");
    }
    BuildIndexes();
    return result;
}

void VarCatalogue::SetEntries(std::vector<VarDef> entries) {
    entries_ = std::move(entries);
    BuildIndexes();
}

void VarCatalogue::BuildIndexes() {
    singleNames_.clear();
    rangeNames_.clear();
    for (auto& pieces : addressPieces_) {
        pieces.clear();
    }
    active_ = 0;
    // Only entries before the first empty name are indexed; later ones stay in entries_ but cannot
    // be found by name or address.
    while (active_ < entries_.size() && !entries_[active_].name.empty()) {
        ++active_;
    }
    for (std::size_t i = 0; i < active_; ++i) {
        const VarDef& def = entries_[i];
        const int entry = static_cast<int>(i);
        // Names with count 1 go to singleNames_, where emplace keeps the first entry of a
        // duplicate name. Larger counts collect every entry of the name in list order. Count 0
        // gives neither a name nor addresses.
        if (def.count == 1) {
            singleNames_.emplace(def.name, entry);
        } else if (def.count > 1) {
            rangeNames_[def.name].push_back(entry);
        }
        if (def.count == 0) {
            continue;
        }
        // Paint the entry's addresses into the gaps that earlier entries left, so a lookup
        // finds the first entry that covers an address. Addresses end at 0xFFFF.
        auto& pieces = addressPieces_[def.space & 0xFFu];
        const std::uint32_t low = def.address;
        // The space keeps its low 8 bits to pick one per-space map, and high stops at 0x10000.
        const std::uint32_t high = std::min<std::uint32_t>(low + def.count, 0x10000u);
        // Example: entry 0 at 0x10 with count 4 paints 0x10 up to 0x14. Entry 1 at 0x12 with count
        // 4 starts at 0x14, the end of the piece before it, and paints only 0x14 up to 0x16, so
        // 0x12 still finds entry 0.
        std::uint32_t cursor = low;
        // The piece starting at or before cursor may already cover it; cursor then moves to that
        // piece's end.
        auto next = pieces.upper_bound(cursor);
        if (next != pieces.begin()) {
            const auto previous = std::prev(next);
            cursor = std::max(cursor, previous->second.end);
        }
        while (cursor < high) {
            // Each pass fills the gap up to the next piece's start or to high, then jumps over
            // that piece.
            next = pieces.lower_bound(cursor);
            const std::uint32_t gapEnd = next == pieces.end() ? high : std::min(high, next->first);
            if (gapEnd > cursor) {
                pieces.emplace(cursor, Piece{gapEnd, entry});
            }
            if (next == pieces.end()) {
                break;
            }
            cursor = std::max(cursor, next->second.end);
        }
    }
}

std::optional<VarRef> VarCatalogue::FindByName(std::string_view text) const {
    std::optional<VarRef> best;
    const std::string key(text);
    // An exact single name is the first candidate; a range element replaces it only when its entry
    // comes earlier in the list.
    if (const auto single = singleNames_.find(key); single != singleNames_.end()) {
        best = VarRef{single->second, 0};
    }
    // name + decimal number: try every split of the trailing digits.
    for (std::size_t split = text.size();
         split > 1 && text[split - 1] >= '0' && text[split - 1] <= '9'; --split) {
        // Example: "M12" tries digits "2" with the name "M1", then "12" with the name "M". If M
        // starts at index 10 with count 8, 12 maps to element 2.
        const std::string_view digits = text.substr(split - 1);
        // Numbers of more than six digits, and those with a leading zero such as "M012", are not
        // element names; "M0" still is.
        if (digits.size() > 6 || (digits.size() > 1 && digits[0] == '0')) {
            continue;
        }
        const auto found = rangeNames_.find(std::string(text.substr(0, split - 1)));
        if (found == rangeNames_.end()) {
            continue;
        }
        const auto number = ParseUnsignedDecimal(digits);
        if (!number) {
            continue;
        }
        for (const int entry : found->second) {
            // Range entries are tried in list order and the first one holding the number wins; an
            // element past address 0xFFFF does not count.
            if (best && entry >= best->entry) {
                break;
            }
            const VarDef& def = entries_[static_cast<std::size_t>(entry)];
            if (*number < def.firstIndex) {
                continue;
            }
            const std::uint32_t k = *number - def.firstIndex;
            if (k < def.count && def.address + k <= 0xFFFFu) {
                best = VarRef{entry, static_cast<std::uint16_t>(k)};
                break;
            }
        }
    }
    return best;
}

std::optional<VarRef> VarCatalogue::FindByAddress(std::uint8_t space, std::uint16_t address) const {
    // Finds the last piece starting at or before the address, then checks that the address falls
    // before its end.
    const auto& pieces = addressPieces_[space];
    auto it = pieces.upper_bound(address);
    if (it == pieces.begin()) {
        return std::nullopt;
    }
    --it;
    if (address >= it->second.end) {
        return std::nullopt;
    }
    const VarDef& def = entries_[static_cast<std::size_t>(it->second.entry)];
    // The element is the offset from the entry's own address, which may lie before the piece's
    // start when an earlier entry covered the first addresses.
    return VarRef{it->second.entry, static_cast<std::uint16_t>(address - def.address)};
}

std::string VarCatalogue::ElementName(const VarRef& ref) const {
    if (ref.entry < 0 || static_cast<std::size_t>(ref.entry) >= entries_.size()) {
        return {};
    }
    const VarDef& def = entries_[static_cast<std::size_t>(ref.entry)];
    // Count-1 entries are named bare; others get firstIndex plus the element, the form FindByName
    // parses: firstIndex 10 and element 2 give "M12".
    if (def.count == 1) {
        return def.name;
    }
    return def.name + std::to_string(std::uint32_t{def.firstIndex} + ref.element);
}

OperandWord VarCatalogue::ElementWord(const VarRef& ref) const {
    if (ref.entry < 0 || static_cast<std::size_t>(ref.entry) >= entries_.size()) {
        return kUnresolvedWord;
    }
    const VarDef& def = entries_[static_cast<std::size_t>(ref.entry)];
    // The word is built from the entry's space and its address plus the element, kept to 16 bits;
    // an entry index outside the list gives kUnresolvedWord.
    return MakeOperandWord(static_cast<std::uint8_t>(def.space & 0xFFu), 0,
                           static_cast<std::uint16_t>((def.address + ref.element) & 0xFFFFu));
}

std::vector<std::string> VarCatalogue::VariableNames(std::string_view type, bool needIn,
                                                     bool needOut) const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < active_; ++i) {
        const VarDef& def = entries_[i];
        // An empty type accepts every type; otherwise the comparison ignores case.
        if (!type.empty() && !EqualsFold(def.type, type)) {
            continue;
        }
        if ((needIn && !def.CanRead()) || (needOut && !def.CanWrite())) {
            continue;
        }
        if (def.count == 1) {
            names.push_back(def.name);
            continue;
        }
        // One name per element, stopping before addresses past 0xFFFF; count 0 gives no names.
        for (std::uint32_t k = 0; k < def.count && def.address + k <= 0xFFFFu; ++k) {
            names.push_back(def.name + std::to_string(def.firstIndex + k));
        }
    }
    return names;
}

} // namespace vx
