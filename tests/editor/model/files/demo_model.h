#pragma once

#include "editor/model/labels.h"
#include "editor/model/model_texts.h"
#include "editor/model/program_grid.h"
#include "tests/support/demo_catalogues.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::test {

// Cells of one program row as typed: label, condition, function, X, Y, result, error flag,
// comment.
struct RowText {
    std::string label, condition, function, x, y, result, errorFlag, comment;
};

// The program model with the demo catalogues of data/demo and the default texts.
class DemoModel : public ::testing::Test {
public:
    DemoModel();

    void Put(int row, const RowText& text);
    // Rows 1.. from the list.
    void PutProgram(const std::vector<RowText>& rows);

    TempHome home;
    Catalogues catalogues;
    ModelTexts texts;
    ProgramGrid grid;
    LabelBook labels;
};

inline constexpr const char* kJump = "skok do etykiety";
inline constexpr const char* kSet = "ustawienie stanu";
inline constexpr const char* kCopyWord = "kopiowanie liczby X";
inline constexpr const char* kAdd = "dodawanie Y do X";

} // namespace vx::test
