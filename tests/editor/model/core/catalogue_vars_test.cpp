/*
 * Tests how VarCatalogue reads variable records from raw bytes and files, and how it answers name
 * and address lookups. A parameterised table feeds byte strings to LoadBytes and compares Entries
 * with VarDef records built by Var, while single tests check warnings, the entry cap and which
 * kinds of file are refused. WalkByName and WalkByAddress scan the entries linearly with
 * first-match-wins as a reference, and a seeded random test checks FindByName and FindByAddress
 * against them. Each record is seven whitespace-separated fields: name, type, direction, first
 * index, count, address and space.
 */
#include "editor/model/catalogue.h"

#include "tests/editor/model/core/model_fixture.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vx {
namespace {

// Arguments follow the VarDef member order (name, type, direction, firstIndex, count, address,
// space), so results compare directly with Entries().
VarDef Var(std::string name, std::string type, std::string direction, std::uint16_t first,
           std::uint16_t count, std::uint16_t address, std::uint16_t space) {
    return VarDef{
        std::move(name), std::move(type), std::move(direction), first, count, address, space};
}

// One table row: title becomes the generated test name through the lambda at the end of the
// instantiation, bytes is the loader input and expected is the full entry list after loading.
struct VarFileCase {
    const char* title;
    std::string bytes;
    std::vector<VarDef> expected;
};

class VarFileTest : public ::testing::TestWithParam<VarFileCase> {};

TEST_P(VarFileTest, ParsesRecords) {
    const auto& c = GetParam();
    VarCatalogue catalogue;
    // Every case expects read to be true, even those whose fields come out shifted or empty, so
    // read reports that bytes were taken in, not that records were sound.
    EXPECT_TRUE(catalogue.LoadBytes(c.bytes).read);
    EXPECT_EQ(catalogue.Entries(), c.expected);
}

// Traced from the rows: type long is stored as word; hex needs a 0x/0X prefix or parentheses, so
// bare 1A reads 0; a non-hex or prefixed value inside parentheses reads 0; tabs, CR/LF and bytes
// from 0x80 all separate fields; -1 wraps to 0xFFFF and 3x reads 3; a final record without a line
// end still counts. A leading space makes an empty first field, so each value moves one slot:
// first index "in" reads 0, address "1" reads 0 without a prefix, and "0x1" starts a second
// record.
INSTANTIATE_TEST_SUITE_P(
    Bytes, VarFileTest,
    ::testing::Values(VarFileCase{"long_is_word",
                                  "T long in 0 4 0x0100 0x03\r\n",
                                  {Var("T", "word", "in", 0, 4, 0x100, 3)}},
                      VarFileCase{"hex_in_parentheses",
                                  "A bool in 1 1 (1A) (02)\r\n",
                                  {Var("A", "bool", "in", 1, 1, 0x1A, 2)}},
                      VarFileCase{"hex_without_marks_loses_ends",
                                  "A bool in 1 1 1A 0x2\r\n",
                                  {Var("A", "bool", "in", 1, 1, 0, 2)}},
                      VarFileCase{"hex_upper_case_prefix",
                                  "A bool in 1 1 0X1A 0X02\r\n",
                                  {Var("A", "bool", "in", 1, 1, 0x1A, 2)}},
                      VarFileCase{"hex_not_a_number_is_0",
                                  "A bool in 1 1 (zz) (0x1A)\r\n",
                                  {Var("A", "bool", "in", 1, 1, 0, 0)}},
                      VarFileCase{"record_spans_lines_and_tabs",
                                  "I\tbool\r\nin\r\n1 8\t0x0010\r\n0x02 Q bool in/out 1 8 0x0 0x3",
                                  {Var("I", "bool", "in", 1, 8, 0x10, 2),
                                   Var("Q", "bool", "in/out", 1, 8, 0, 3)}},
                      VarFileCase{"bytes_from_0x80_separate_fields",
                                  "X\xA0word\xB3in 0 2 0x5 0x1\r\n",
                                  {Var("X", "word", "in", 0, 2, 5, 1)}},
                      VarFileCase{"negative_and_garbage_decimals",
                                  "A word in -1 3x 0x1 0x1\r\n",
                                  {Var("A", "word", "in", 0xFFFF, 3, 1, 1)}},
                      VarFileCase{"first_byte_line_end", "\r\nA bool in 1 1 0x1 0x1\r\n", {}},
                      VarFileCase{"utf8_byte_order_mark",
                                  "\xEF\xBB\xBF"
                                  "A bool in 1 1 0x1 0x1\r\n",
                                  {Var("A", "bool", "in", 1, 1, 1, 1)}},
                      VarFileCase{
                          "first_byte_space",
                          " A bool in 1 1 0x1 0x1\r\n",
                          {Var("", "A", "bool", 0, 1, 0, 1), Var("0x1", "", "", 0, 0, 0, 0)}}),
    [](const auto& param) { return std::string(param.param.title); });

// The empty name from the leading space ends the catalogue at entry 0, so B is never indexed even
// though it was parsed. The load gives a single warning.
TEST(VarCatalogueTest, SpaceAtStartGivesNoSearchableVariables) {
    VarCatalogue catalogue;
    const auto result = catalogue.LoadBytes(" A bool in 1 1 0x1 0x1\r\nB bool in 1 1 0x2 0x1\r\n");
    EXPECT_EQ(catalogue.ActiveCount(), 0u);
    EXPECT_FALSE(catalogue.FindByName("B").has_value());
    EXPECT_EQ(result.warnings.size(), 1u);
}

// A bare LF first line behaves like the CRLF case in the table: nothing is kept and one warning is
// produced.
TEST(VarCatalogueTest, BlankFirstLineIsReported) {
    VarCatalogue catalogue;
    const auto result = catalogue.LoadBytes("\nA bool in 1 1 0x1 0x1\r\n");
    EXPECT_TRUE(catalogue.Entries().empty());
    EXPECT_EQ(result.warnings.size(), 1u);
}

// Names are cut to 15 characters and type and direction to 9 (TemperaturaWody, boolean12,
// input/out). Each of the three cut fields adds one warning.
TEST(VarCatalogueTest, CutsOverlongFieldsAndWarns) {
    VarCatalogue catalogue;
    const auto result =
        catalogue.LoadBytes("TemperaturaWody12345 boolean123 input/output 1 1 0x1 0x1\r\n");
    ASSERT_EQ(catalogue.Entries().size(), 1u);
    EXPECT_EQ(catalogue.Entries()[0].name, "TemperaturaWody");
    EXPECT_EQ(catalogue.Entries()[0].type, "boolean12");
    EXPECT_EQ(catalogue.Entries()[0].direction, "input/out");
    EXPECT_EQ(result.warnings.size(), 3u);
}

// Only V0..V2047 are kept out of 2050 records, with one warning for the overflow rather than one
// per dropped record. Addresses repeat every ten records, so duplicate addresses do not stop
// loading.
TEST(VarCatalogueTest, StopsAt2048EntriesAndWarns) {
    std::string bytes;
    for (int i = 0; i < 2050; ++i) {
        bytes += "V" + std::to_string(i) + " word in 0 1 0x" + std::to_string(i % 10) + " 0x1\n";
    }
    VarCatalogue catalogue;
    const auto result = catalogue.LoadBytes(bytes);
    EXPECT_EQ(catalogue.Entries().size(), 2048u);
    EXPECT_EQ(catalogue.Entries().back().name, "V2047");
    EXPECT_EQ(result.warnings.size(), 1u);
}

// A path that does not exist gives read false and an empty catalogue.
TEST(VarCatalogueTest, MissingFileGivesEmptyCatalogue) {
    test::TempDir dir;
    VarCatalogue catalogue;
    EXPECT_FALSE(catalogue.LoadFile(dir.path() / "Var.VXv").read);
    EXPECT_EQ(catalogue.ActiveCount(), 0u);
}

// Three refused inputs: a symlink to /dev/zero (not a regular file), a FIFO with no writer, which
// an ordinary open for reading would wait on, and a regular file one byte over kCatalogueMaxBytes.
// Both catalogue kinds must refuse each one with exactly one warning, and the variable warning
// must name the path.
TEST(CatalogueFilesTest, OnlyRegularFilesOfSensibleSizeAreRead) {
    test::TempDir dir;
    const auto zero = dir.path() / "zero";
    std::filesystem::create_symlink("/dev/zero", zero);
    const auto pipe = dir.path() / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto huge = dir.path() / "huge";
    test::WriteFileBytes(huge, "I bool in 1 8 0x0010 0x02\r\n");
    // resize_file pads with zero bytes, so only the size puts this file over the limit.
    std::filesystem::resize_file(huge, kCatalogueMaxBytes + 1);
    for (const auto& file : {zero, pipe, huge}) {
        VarCatalogue variables;
        const CatalogueLoadResult vars = variables.LoadFile(file);
        EXPECT_FALSE(vars.read) << file;
        EXPECT_EQ(variables.ActiveCount(), 0u) << file;
        ASSERT_EQ(vars.warnings.size(), 1u) << file;
        EXPECT_NE(vars.warnings[0].find(file.string()), std::string::npos) << vars.warnings[0];
        FunctionCatalogue functions;
        const CatalogueLoadResult funcs = functions.LoadFile(file);
        EXPECT_FALSE(funcs.read) << file;
        EXPECT_EQ(funcs.warnings.size(), 1u) << file;
    }
}

// An entry with count above 1 exists only as name plus decimal(firstIndex + k). T0..T3 exist and
// T3 is element 3 at 0x100+3, giving word 0x03000103 (space in the top byte, address in the low 16
// bits). I1..I8 start at 0x10, so I3 is element 2 at 0x12. I0, I03 and i3 do not match, and 0x18
// is one past I8.
TEST(VarCatalogueTest, RangeEntryNamesAndWords) {
    VarCatalogue catalogue;
    catalogue.LoadBytes("T long in 0 4 0x0100 0x03\r\nI bool in 1 8 0x0010 0x02\r\n");
    const auto t3 = catalogue.FindByName("T3");
    ASSERT_TRUE(t3.has_value());
    EXPECT_EQ(catalogue.ElementWord(*t3), 0x03000103u);
    EXPECT_FALSE(catalogue.FindByName("T4").has_value());
    EXPECT_FALSE(catalogue.FindByName("T").has_value());
    const auto i3 = catalogue.FindByName("I3");
    ASSERT_TRUE(i3.has_value());
    EXPECT_EQ(catalogue.ElementWord(*i3), 0x02000012u);
    EXPECT_FALSE(catalogue.FindByName("I0").has_value());
    EXPECT_FALSE(catalogue.FindByName("I03").has_value());
    EXPECT_FALSE(catalogue.FindByName("i3").has_value());
    const auto back = catalogue.FindByAddress(2, 0x12);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(catalogue.ElementName(*back), "I3");
    EXPECT_FALSE(catalogue.FindByAddress(2, 0x18).has_value());
    EXPECT_FALSE(catalogue.FindByAddress(3, 0x12).has_value());
}

// H0 sits at 0xFFFE and H1 at 0xFFFF; H2 would need 0x10000, so only two names exist and only two
// are listed.
TEST(VarCatalogueTest, ElementsBeyondAddress0xFFFFDoNotExist) {
    VarCatalogue catalogue;
    catalogue.SetEntries({Var("H", "word", "in", 0, 4, 0xFFFE, 1)});
    EXPECT_TRUE(catalogue.FindByName("H1").has_value());
    EXPECT_FALSE(catalogue.FindByName("H2").has_value());
    EXPECT_EQ(catalogue.VariableNames("", false, false), (std::vector<std::string>{"H0", "H1"}));
}

// The indexes must answer exactly as a walk in catalogue order where the first match wins.
std::optional<VarRef> WalkByName(const std::vector<VarDef>& entries, const std::string& text) {
    // Scanning stops at the first empty name. A single-element entry matches only its bare name,
    // and a count of 0 matches nothing.
    for (std::size_t i = 0; i < entries.size() && !entries[i].name.empty(); ++i) {
        const VarDef& def = entries[i];
        for (std::uint32_t k = 0; k < def.count; ++k) {
            const std::string name =
                def.count == 1 ? def.name : def.name + std::to_string(def.firstIndex + k);
            // address + k is computed in at least 32 bits, so the 0xFFFF check sees the true sum
            // instead of a wrapped one.
            if (name == text && def.address + k <= 0xFFFF) {
                return VarRef{static_cast<int>(i), static_cast<std::uint16_t>(k)};
            }
        }
    }
    return std::nullopt;
}

// Only the low 8 bits of space take part in the comparison, so spaces 0x100..0x102 in the random
// test collide with 0..2. The upper bound is widened to 32 bits so address + count cannot wrap.
std::optional<VarRef> WalkByAddress(const std::vector<VarDef>& entries, std::uint8_t space,
                                    std::uint16_t address) {
    for (std::size_t i = 0; i < entries.size() && !entries[i].name.empty(); ++i) {
        const VarDef& def = entries[i];
        if ((def.space & 0xFF) == space && def.address <= address &&
            address < std::uint32_t{def.address} + def.count) {
            return VarRef{static_cast<int>(i), static_cast<std::uint16_t>(address - def.address)};
        }
    }
    return std::nullopt;
}

// The fixed seed keeps failures reproducible. Names such as A, A1 and A11 overlap, so text like
// A11 can resolve to entry A element 11, A1 element 1 or bare A11, and only first-match order
// picks the winner.
TEST(VarCatalogueTest, IndexesAgreeWithFirstMatchWalk) {
    std::mt19937 random(12345);
    const std::vector<std::string> names = {"A", "A1", "AB", "B", "B12", "C", "A11"};
    for (int round = 0; round < 40; ++round) {
        std::vector<VarDef> entries;
        const int size = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < size; ++i) {
            entries.push_back(Var(
                names[random() % names.size()], "word", "in",
                static_cast<std::uint16_t>(random() % 3), static_cast<std::uint16_t>(random() % 14),
                static_cast<std::uint16_t>(random() % 40),
                static_cast<std::uint16_t>(0x100 * (random() % 2) + random() % 3)));
        }
        // In a quarter of the rounds the middle entry loses its name, and both the walk and the
        // catalogue must ignore everything after it.
        if (random() % 4 == 0) {
            entries[static_cast<std::size_t>(size / 2)].name.clear(); // ends the catalogue there
        }
        VarCatalogue catalogue;
        catalogue.SetEntries(entries);
        for (const std::string& base : names) {
            // number -1 tries the bare base name. 0..15 covers every index, since firstIndex is at
            // most 2 and count at most 13.
            for (int number = -1; number < 16; ++number) {
                const std::string text = number < 0 ? base : base + std::to_string(number);
                const auto expected = WalkByName(entries, text);
                const auto actual = catalogue.FindByName(text);
                ASSERT_EQ(expected.has_value(), actual.has_value()) << text << " round " << round;
                if (expected) {
                    EXPECT_EQ(expected->entry, actual->entry) << text;
                    EXPECT_EQ(expected->element, actual->element) << text;
                }
            }
        }
        // Addresses below 60 cover every element, since address is below 40 and count below 14.
        for (std::uint8_t space = 0; space < 3; ++space) {
            for (std::uint16_t address = 0; address < 60; ++address) {
                const auto expected = WalkByAddress(entries, space, address);
                const auto actual = catalogue.FindByAddress(space, address);
                ASSERT_EQ(expected.has_value(), actual.has_value())
                    << int(space) << ":" << address << " round " << round;
                if (expected) {
                    EXPECT_EQ(expected->entry, actual->entry);
                    EXPECT_EQ(expected->element, actual->element);
                }
            }
        }
    }
}

// The bool list must start with I1, include GSM_OK and leave ALARM out. The second list is asked
// for with type WORD and the two flags swapped, and must include T7 but not AI1.
TEST(VarCatalogueTest, DemoCatalogueChoiceLists) {
    const Catalogues demo = test::DemoCatalogues();
    const auto boolIn = demo.variables.VariableNames("bool", true, false);
    EXPECT_EQ(boolIn.front(), "I1");
    EXPECT_NE(std::find(boolIn.begin(), boolIn.end(), "GSM_OK"), boolIn.end());
    EXPECT_EQ(std::find(boolIn.begin(), boolIn.end(), "ALARM"), boolIn.end());
    const auto wordOut = demo.variables.VariableNames("WORD", false, true);
    EXPECT_NE(std::find(wordOut.begin(), wordOut.end(), "T7"), wordOut.end()); // long -> word
    EXPECT_EQ(std::find(wordOut.begin(), wordOut.end(), "AI1"), wordOut.end());
}

} // namespace
} // namespace vx
