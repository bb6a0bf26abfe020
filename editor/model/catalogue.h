#pragma once

// The two catalogues that describe a module type: the function catalogue (16 built-in
// operators plus Function.VXf) and the variable catalogue (Var.VXv). Both are loaded once
// per editor run. Texts are UTF-8; every limit is counted in characters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vx {

// 32-bit operand word: address space in bits 24-31 (0 = constant), modifier in bits
// 16-23, address in bits 0-15.
using OperandWord = std::uint32_t;

// The word of an operand that cannot be resolved.
inline constexpr OperandWord kUnresolvedWord = 0xFFFFFFFFu;

constexpr std::uint8_t SpaceOf(OperandWord word) {
    return static_cast<std::uint8_t>(word >> 24);
}
constexpr std::uint8_t ModifierOf(OperandWord word) {
    return static_cast<std::uint8_t>((word >> 16) & 0xFFu);
}
constexpr std::uint16_t AddressOf(OperandWord word) {
    return static_cast<std::uint16_t>(word & 0xFFFFu);
}
constexpr OperandWord MakeOperandWord(std::uint8_t space, std::uint8_t modifier,
                                      std::uint16_t address) {
    return (OperandWord{space} << 24) | (OperandWord{modifier} << 16) | address;
}

// Modifier of a condition or boolean parameter.
enum class Modifier : std::uint8_t { Plain = 0, Negated = 1, Rising = 2, Falling = 3, Change = 4 };
inline constexpr int kModifierCount = 5;

// Numeric form of one program row (program files and module transfers).
struct EncodedRow {
    std::uint16_t line = 0;     // program line 0..1023 (1-based counter in program files)
    std::uint16_t function = 0; // entry code (files) or catalogue index (module transfers)
    OperandWord condition = 0;
    OperandWord paramX = 0;
    OperandWord paramY = 0;
    OperandWord result = 0;
    OperandWord errorFlag = 0;
    std::string label;
    std::string comment;
};

// Limits of the catalogue records (characters).
inline constexpr std::size_t kFunctionNameMaxChars = 31;
inline constexpr std::size_t kTypeMaxChars = 9;
inline constexpr std::size_t kVarNameMaxChars = 15;

inline constexpr int kFunctionCount = 64;
inline constexpr int kBuiltinCount = 16;
inline constexpr int kFileFunctionMax = kFunctionCount - kBuiltinCount; // 48
inline constexpr int kJumpFunction = 24;
inline constexpr int kVarCount = 2048;

// One function catalogue entry. An empty name marks a free entry.
struct FunctionDef {
    std::uint16_t code = 0;
    std::string name;       // at most 31 characters
    std::string typeX;      // "bool", "word" or empty (no parameter X)
    std::string typeY;      // same values
    std::string typeResult; // same values

    bool operator==(const FunctionDef&) const = default;
};

// One variable catalogue entry: `count` variables name+k (k = firstIndex...) at
// address+(k-firstIndex) of `space`, or the single variable `name` when count is 1.
struct VarDef {
    std::string name;      // at most 15 characters
    std::string type;      // "bool" or "word" ("long" in the file is stored as "word")
    std::string direction; // contains "in" (readable) and/or "out" (writable), any case
    std::uint16_t firstIndex = 0;
    std::uint16_t count = 0;
    std::uint16_t address = 0;
    std::uint16_t space = 0; // low 8 bits go into bits 24-31 of an operand word

    bool CanRead() const;  // direction contains "in" ignoring case
    bool CanWrite() const; // direction contains "out" ignoring case
    bool operator==(const VarDef&) const = default;
};

// Outcome of reading a catalogue file. `read` is false only when the file could not be
// read at all; records the file has no room for (over-long fields, more than 48
// functions) are kept cut or dropped and described in `warnings` (English, for the log).
// A catalogue file larger than this is refused: a full Var.VXv takes well under 200 KB.
inline constexpr std::uintmax_t kCatalogueMaxBytes = 4u * 1024u * 1024u;

struct CatalogueLoadResult {
    bool read = false;
    std::vector<std::string> warnings;
};

// The 64-entry function catalogue. Entries 0..15 are the built-in operators; entries
// 16..63 come from Function.VXf in file order; entry 24 is the jump function.
class FunctionCatalogue {
public:
    // Built-in operators only.
    FunctionCatalogue();

    // Zeroes all entries and copies the 16 built-ins; empties the Functions list.
    void Reset();

    // Reset, then parse the file (UTF-8, or Windows-1250 from the old platform; CR LF or
    // LF). The Functions list becomes the names of the parsed entries. A missing file
    // leaves only the built-ins (read = false).
    CatalogueLoadResult LoadFile(const std::filesystem::path& file);
    // The same on bytes already in memory.
    CatalogueLoadResult LoadBytes(std::string_view bytes);

    // Language names OPR_01..OPR_64 replace entries 0, 1, 2 ... in order, stopping at the
    // first empty text; a name longer than 31 characters is cut to 31. A free entry that
    // receives a name also gets its index as code. Then refills the Functions list.
    void ApplyLanguageNames(const std::vector<std::string>& names);

    // Names of all entries with a non-empty name, index 0 upwards.
    void RefillFunctionsList();
    // The `Functions` list as last filled (see LoadFile and RefillFunctionsList).
    const std::vector<std::string>& FunctionsList() const { return functionsList_; }

    const std::array<FunctionDef, kFunctionCount>& Entries() const { return entries_; }
    // Entry of an index; any index outside 0..63 gives an empty (free) entry.
    const FunctionDef& Entry(int index) const;
    // Writes one entry (tests and tools that build a catalogue in memory).
    void SetEntry(int index, FunctionDef def);

    // Index of the first entry, up to the first free one, whose name equals the text
    // exactly (validation, saving); -1 when none does.
    int FindExact(std::string_view name) const;
    // Index of the first entry, up to the first free one, whose name equals the text
    // ignoring ASCII letter case and surrounding white space (drawing, editing); -1 if none.
    int FindLoose(std::string_view name) const;
    // The same loose comparison over all 64 entries (free entries never match).
    int FindLooseAll(std::string_view name) const;

    // True when the Function cell text names the jump function (entry 24, compared
    // ignoring letter case). False whenever entry 24 is free.
    bool IsJumpFunction(std::string_view functionCell) const;
    // True when the text equals entry 24's name exactly (and entry 24 is not free).
    bool IsJumpFunctionExact(std::string_view functionCell) const;

private:
    std::array<FunctionDef, kFunctionCount> entries_{};
    std::vector<std::string> functionsList_;
};

// A variable found in the catalogue: its entry and the element within the entry.
struct VarRef {
    int entry = -1;            // index in the catalogue
    std::uint16_t element = 0; // k: 0..count-1
};

// The variable catalogue (at most 2048 entries; the first entry with an empty name ends
// it). Lookups by name and by (space, address) use indexes built once per load and give
// the same answer as a walk in catalogue order where the first matching entry wins.
class VarCatalogue {
public:
    VarCatalogue() = default;

    // Empties the catalogue.
    void Clear();

    // Parses Var.VXv (missing file: empty catalogue, read = false).
    CatalogueLoadResult LoadFile(const std::filesystem::path& file);
    // The same on bytes already in memory.
    CatalogueLoadResult LoadBytes(std::string_view bytes);
    // Replaces the catalogue with the given entries (tests and tools); the entries are
    // stored as given (no limits applied) and the indexes are rebuilt.
    void SetEntries(std::vector<VarDef> entries);

    // All stored entries, including any after the first one with an empty name.
    const std::vector<VarDef>& Entries() const { return entries_; }
    // Number of entries before the first one with an empty name (the searchable ones).
    std::size_t ActiveCount() const { return active_; }

    // The variable named exactly `text`; first matching entry wins, element k tried from 0.
    std::optional<VarRef> FindByName(std::string_view text) const;
    // The first entry with address <= address < address + count and the low 8 bits of
    // space equal to `space`.
    std::optional<VarRef> FindByAddress(std::uint8_t space, std::uint16_t address) const;

    // Text of a variable: the name for count 1, else name followed by firstIndex + k.
    std::string ElementName(const VarRef& ref) const;
    // Operand word of a variable (modifier 0).
    OperandWord ElementWord(const VarRef& ref) const;

    // Names of all variables of the searchable entries in catalogue order whose type equals
    // `type` ignoring case (any type when empty) and whose direction contains "in"
    // (needIn) / "out" (needOut) ignoring case (in-cell choice list).
    std::vector<std::string> VariableNames(std::string_view type, bool needIn, bool needOut) const;

private:
    struct Piece {
        std::uint32_t end;
        int entry;
    };
    void BuildIndexes();

    std::vector<VarDef> entries_;
    std::size_t active_ = 0;
    std::unordered_map<std::string, int> singleNames_;              // count 1: first entry
    std::unordered_map<std::string, std::vector<int>> rangeNames_;  // count > 1, in order
    std::array<std::map<std::uint32_t, Piece>, 256> addressPieces_; // per space: first wins
};

// The four constant words of the cell notation (language texts ALWAYS, NEVER_, TRUE__,
// FALSE_), at most 15 characters each.
struct ConstantWords {
    std::string always = "Zawsze";
    std::string never = "Nigdy";
    std::string truth = "Prawda";
    std::string falsity = "Fałsz";
};

// Everything a conversion between cell text and operand word needs.
struct Catalogues {
    FunctionCatalogue functions;
    VarCatalogue variables;
    ConstantWords words;
};

// Names of the built-in operators 0..15 in index order.
const std::array<FunctionDef, kBuiltinCount>& BuiltinOperators();

} // namespace vx
