/*
 * Checks how FunctionCatalogue fills its table. Entries below kBuiltinCount hold fixed built-in
 * operators. Lines of a function file fill the entries from kBuiltinCount onward in file order,
 * with rules for codes, separators, lengths, encodings and the entry limit. Language names can
 * then rename entries by index. FunctionsList, FindExact, FindLoose and the jump checks read from
 * that same table.
 */
#include "editor/model/catalogue.h"

#include "common/platform/utf8.h"
#include "tests/editor/model/core/model_fixture.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx {
namespace {

struct FunctionFileCase {
    const char* title;
    std::string bytes;
    // The expected entries fill the slots after the built-ins in order; the slot after the last
    // one must stay empty.
    std::vector<FunctionDef> expected; // entries 16, 17, ...
};

class FunctionFileTest : public ::testing::TestWithParam<FunctionFileCase> {};

TEST_P(FunctionFileTest, ParsesEntriesFromIndex16) {
    const auto& c = GetParam();
    FunctionCatalogue catalogue;
    const auto result = catalogue.LoadBytes(c.bytes);
    EXPECT_TRUE(result.read);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(catalogue.Entry(kBuiltinCount + static_cast<int>(i)), c.expected[i])
            << "entry " << kBuiltinCount + i;
    }
    EXPECT_EQ(catalogue.Entry(kBuiltinCount + static_cast<int>(c.expected.size())), FunctionDef{});
    std::vector<std::string> names;
    for (const auto& def : c.expected) {
        names.push_back(def.name);
    }
    // Without language names, the list holds only the file's entries, not the built-ins.
    EXPECT_EQ(catalogue.FunctionsList(), names);
    // The built-ins are always there, untouched.
    EXPECT_EQ(catalogue.Entry(3), BuiltinOperators()[3]);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, FunctionFileTest,
    ::testing::Values(
        FunctionFileCase{"two_word_polish_name",
                         "30\tLicznik impulsów\tbool\t\tword\r\n",
                         {{30, "Licznik impulsów", "bool", "", "word"}}},
        FunctionFileCase{
            "empty_types", "26\tZeruj licznik\t\t\tword", {{26, "Zeruj licznik", "", "", "word"}}},
        FunctionFileCase{"first_byte_line_feed", "\n16\tA\tbool\tbool\tbool\r\n", {}},
        FunctionFileCase{"empty_file", "", {}},
        FunctionFileCase{"lf_lines_and_blank_lines",
                         "16\tA\tbool\tword\tbool\n\n\r\n17\tB b\tword\t\tword\n",
                         {{16, "A", "bool", "word", "bool"}, {17, "B b", "word", "", "word"}}},
        FunctionFileCase{
            "code_rules",
            " 16 \tA\t\t\tbool\r\nabc\tB\t\t\tbool\r\n70000\tC\t\t\tbool\r\n0x12\tD\t\t\t"
            "bool\r\n",
            {{16, "A", "", "", "bool"},
             {0, "B", "", "", "bool"},
             {static_cast<std::uint16_t>(70000 & 0xFFFF), "C", "", "", "bool"},
             {0x12, "D", "", "", "bool"}}},
        // A space ends typeX and typeY as a tab does.
        FunctionFileCase{"space_separates_types",
                         "18\tRS\tbool bool bool\r\n",
                         {{18, "RS", "bool", "bool", "bool"}}},
        FunctionFileCase{"utf8_byte_order_mark",
                         "\xEF\xBB\xBF"
                         "16\tA\t\t\tbool\r\n",
                         {{16, "A", "", "", "bool"}}},
        FunctionFileCase{"missing_fields_at_end", "16\tA", {{16, "A", "", "", ""}}}),
    [](const auto& param) { return std::string(param.param.title); });

TEST(FunctionCatalogueTest, BuiltinsWithoutFile) {
    test::TempDir dir;
    FunctionCatalogue catalogue;
    const auto result = catalogue.LoadFile(dir.path() / "Function.VXf");
    EXPECT_FALSE(result.read);
    // Without a file the load reports nothing read and the list is empty, but the built-ins are
    // still there.
    EXPECT_TRUE(catalogue.FunctionsList().empty());
    EXPECT_EQ(catalogue.Entry(0).name, "iloczyn logiczny X i Y");
    EXPECT_EQ(catalogue.Entry(15), (FunctionDef{15, "dodawanie Y do X", "word", "word", "word"}));
    EXPECT_EQ(catalogue.Entry(11), (FunctionDef{11, "kopiowanie stanu X", "bool", "", "bool"}));
    EXPECT_TRUE(catalogue.Entry(kJumpFunction).name.empty());
    // FindExact matches case exactly. FindLoose ignores case, including Polish letters, and
    // surrounding spaces.
    EXPECT_EQ(catalogue.FindExact("negowanie X"), 3);
    EXPECT_EQ(catalogue.FindExact("Negowanie X"), -1);
    EXPECT_EQ(catalogue.FindLoose("  NEGOWANIE x "), 3);
    EXPECT_EQ(catalogue.FindLoose("CZY LOGICZNE X I Y RÓŻNE"), 2);
    // With entry 24 free nothing is a jump, not even an empty Function cell.
    EXPECT_FALSE(catalogue.IsJumpFunction(""));
}

// Codes 16..65 are offered, but only 48 fit after the built-ins up to entry 63. The two extra are
// dropped with one warning that counts them.
TEST(FunctionCatalogueTest, KeepsFirst48FunctionsAndWarns) {
    std::string bytes;
    for (int i = 0; i < 50; ++i) {
        bytes += std::to_string(16 + i) + "\tF" + std::to_string(16 + i) + "\tword\t\tword\r\n";
    }
    FunctionCatalogue catalogue;
    const auto result = catalogue.LoadBytes(bytes);
    EXPECT_TRUE(result.read);
    EXPECT_EQ(catalogue.Entry(63).name, "F63");
    EXPECT_EQ(catalogue.Entry(63).code, 63);
    EXPECT_EQ(catalogue.FunctionsList().size(), 48u);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find("2 function(s)"), std::string::npos);
}

// The name is cut to 31 characters, not bytes, so it stays valid UTF-8. The type is cut to 9
// characters, and each cut adds a warning.
TEST(FunctionCatalogueTest, CutsOverlongFieldsByCharactersAndWarns) {
    const std::string longName = "bardzo długa nazwa funkcji żółwia ćwierkającej"; // > 31
    FunctionCatalogue catalogue;
    const auto result = catalogue.LoadBytes("16\t" + longName + "\twordword12\t\tbool\r\n");
    EXPECT_EQ(catalogue.Entry(16).name, Utf8Cut(longName, 31));
    EXPECT_EQ(Utf8Length(catalogue.Entry(16).name), 31u);
    EXPECT_TRUE(IsValidUtf8(catalogue.Entry(16).name));
    EXPECT_EQ(catalogue.Entry(16).typeX, "wordword1");
    EXPECT_EQ(result.warnings.size(), 2u);
}

TEST(FunctionCatalogueTest, ReadsWindows1250FileWithCrLf) {
    test::TempDir dir;
    // "Licznik impulsów" and "Zeruj łącznik" in Windows-1250.
    test::WriteFileBytes(dir.path() / "Function.VXf", "30\tLicznik impuls\xF3w\tbool\t\tword\r\n"
                                                      "31\tZeruj \xB3\xB9"
                                                      "cznik\t\t\tword\r\n");
    FunctionCatalogue catalogue;
    // The entries compare equal to UTF-8 literals, so loading converts this file's bytes.
    ASSERT_TRUE(catalogue.LoadFile(dir.path() / "Function.VXf").read);
    EXPECT_EQ(catalogue.Entry(16), (FunctionDef{30, "Licznik impulsów", "bool", "", "word"}));
    EXPECT_EQ(catalogue.Entry(17), (FunctionDef{31, "Zeruj łącznik", "", "", "word"}));
}

TEST(FunctionCatalogueTest, LanguageNamesReplaceEntriesUntilFirstEmpty) {
    FunctionCatalogue catalogue;
    catalogue.LoadBytes("16\tA\tbool\t\tbool\r\n17\tB\tword\t\tword\r\n");
    // Names are indexed by entry. The first empty name, OPR_17 here, stops the renaming, so
    // names[18] is never used.
    std::vector<std::string> names(64);
    for (int i = 0; i < 16; ++i) {
        names[static_cast<std::size_t>(i)] = "op" + std::to_string(i);
    }
    names[16] = "Licznik przemianowany";
    names[18] = "never applied"; // after the empty OPR_18
    catalogue.ApplyLanguageNames(names);
    EXPECT_EQ(catalogue.Entry(0).name, "op0");
    // A renamed file entry keeps its code and types.
    EXPECT_EQ(catalogue.Entry(16), (FunctionDef{16, "Licznik przemianowany", "bool", "", "bool"}));
    EXPECT_EQ(catalogue.Entry(17).name, "B");
    EXPECT_TRUE(catalogue.Entry(18).name.empty());
    // After language names the list starts at entry 0: 16 renamed built-ins, the renamed entry 16
    // and "B" make 18.
    ASSERT_EQ(catalogue.FunctionsList().size(), 18u);
    EXPECT_EQ(catalogue.FunctionsList()[17], "B");
}

TEST(FunctionCatalogueTest, LanguageNameForFreeEntryIsCutAndGetsItsIndexAsCode) {
    FunctionCatalogue catalogue; // no file: entries 16.. free
    std::vector<std::string> names;
    for (const auto& def : BuiltinOperators()) {
        names.push_back(def.name);
    }
    names.push_back("nazwa dłuższa niż trzydzieści jeden znaków");
    catalogue.ApplyLanguageNames(names);
    // A free entry that receives a name takes its own index as its code, and the name is cut to 31
    // characters.
    EXPECT_EQ(catalogue.Entry(16).code, 16);
    EXPECT_EQ(Utf8Length(catalogue.Entry(16).name), 31u);
    EXPECT_EQ(catalogue.FunctionsList().size(), 17u);
}

TEST(FunctionCatalogueTest, DemoCatalogueListsCodesEqualToIndexesAndTheJump) {
    const Catalogues demo = test::DemoCatalogues();
    int files = 0;
    // Counts the named entries that follow the built-ins, stopping at the first empty one. Each
    // must carry its own index as its code.
    for (int i = kBuiltinCount; i < kFunctionCount; ++i) {
        const auto& def = demo.functions.Entry(i);
        if (def.name.empty()) {
            break;
        }
        EXPECT_EQ(def.code, i) << def.name;
        ++files;
    }
    EXPECT_GE(files, 9);
    EXPECT_EQ(demo.functions.Entry(kJumpFunction).name, "skok do etykiety");
    EXPECT_EQ(demo.functions.Entry(kJumpFunction).typeX, "word");
    // IsJumpFunction compares loosely, while IsJumpFunctionExact does not accept a different case.
    EXPECT_TRUE(demo.functions.IsJumpFunction("SKOK do Etykiety"));
    EXPECT_FALSE(demo.functions.IsJumpFunctionExact("SKOK do Etykiety"));
}

} // namespace
} // namespace vx
