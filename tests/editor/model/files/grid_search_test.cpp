/*
 * Checks FindNextMatch on grids filled through the demo fixture. One test is a table: each case
 * gives a needle, search options and a start cell, and expects either the cell found or none. The
 * other test keeps searching from each hit and lists every match in order. Together they fix the
 * search rules: it starts after the given cell, moves right along a row and then down, never
 * wraps, skips the last grid row, and an empty needle finds nothing.
 */
#include "editor/model/grid_search.h"
#include "tests/editor/model/files/demo_model.h"

namespace vx::test {
namespace {

class GridSearchTest : public DemoModel {};

TEST_F(GridSearchTest, FindsTheNextMatchWithTheOptions) {
    PutProgram({{"Start", "Zawsze", kCopyWord, "I3", "", "R0", "", "załącz wyjście"},
                {"", "I1", kSet, "", "", "Q1", "", "kop"},
                {"", "ZAWSZE", "kasowanie stanu", "", "", "Q1", "", ""}});
    // Rows 1023 and 1024 are the last two rows; the cases below show that only the first of them
    // is searched.
    Put(1023, {"", "Zawsze", kSet, "", "", "Q1", "", "przedostatni"});
    Put(1024, {"", "Zawsze", kSet, "", "", "Q1", "", "ostatni wiersz"});
    struct Case {
        const char* needle;
        SearchOptions options;
        CellPosition from;
        std::optional<CellPosition> found;
    };
    const SearchOptions plain{};
    // With the first flag set, case must match: "zawsze" no longer finds "Zawsze", but "ZAWSZE"
    // finds row 3.
    const SearchOptions exact{true, false};
    // With the second flag set, the needle must be the whole cell, so "kop" passes over
    // "kopiowanie liczby X" and stops at the comment "kop" in row 2.
    const SearchOptions whole{false, true};
    // Without the first flag, case folding covers Polish letters too: "ŁĄCZ" finds "załącz
    // wyjście" in row 1's comment.
    const Case cases[] = {
        {"kop", plain, {1, 1}, CellPosition{1, 3}},
        {"kop", whole, {1, 1}, CellPosition{2, 8}},
        {"zawsze", plain, {1, 1}, CellPosition{1, 2}},
        {"zawsze", exact, {1, 1}, std::nullopt},
        {"ZAWSZE", exact, {1, 2}, CellPosition{3, 2}},
        {"ŁĄCZ", plain, {1, 1}, CellPosition{1, 8}},
        {"ŁĄCZ", exact, {1, 1}, std::nullopt},
        // The search starts after the current cell and goes on in the next rows.
        {"Zawsze", plain, {1, 2}, CellPosition{3, 2}},
        {"Start", plain, {1, 0}, CellPosition{1, 1}},
        // It never wraps to the top.
        {"Start", plain, {1, 1}, std::nullopt},
        // The last grid row is not searched.
        {"przedostatni", plain, {3, 8}, CellPosition{1023, 8}},
        {"ostatni wiersz", plain, {1023, 8}, std::nullopt},
        {"", plain, {1, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindNextMatch(grid, c.needle, c.options, c.from), c.found)
            << c.needle << " from " << c.from.row << "," << c.from.column;
    }
}

TEST_F(GridSearchTest, RepeatedSearchVisitsEveryMatchInOrder) {
    PutProgram({{"", "Zawsze", kSet, "", "", "Q1", "", "Zawsze"},
                {"", "I1", kSet, "", "", "Q1", "", ""},
                {"", "zawsze", kSet, "", "", "Q1", "", ""}});
    std::vector<CellPosition> visited;
    CellPosition at{1, 1};
    // Starting each search from the previous hit moves past that hit. The loop ends because the
    // search never wraps.
    while (const auto next = FindNextMatch(grid, "zawsze", {}, at)) {
        visited.push_back(*next);
        at = *next;
    }
    // The default options ignore case, so both "Zawsze" cells of row 1 and the lower-case "zawsze"
    // of row 3 are visited.
    EXPECT_EQ(visited, (std::vector<CellPosition>{{1, 2}, {1, 8}, {3, 2}}));
}

} // namespace
} // namespace vx::test
