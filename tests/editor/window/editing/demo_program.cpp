/*
 * Fills a ProgramGrid with the twenty-row demo program, one DemoRow per grid row, copying each of
 * its eight typed fields into the matching column.
 */
#include "tests/editor/window/editing/demo_program.h"

namespace vx::test {

// Each entry lists label, condition, function, X, Y, result, error flag and comment in DemoRow's
// field order; empty strings are written as empty cells.
const std::vector<DemoRow> kDemoRows = {
    {"Start", "Zawsze", "kopiowanie liczby X", "0", "", "R0", "", "licznik od zera"},
    {"", "I1", "ustawienie stanu", "", "", "Q1", "", "załącz wyjście"},
    {"Petla", "Zawsze", "dodawanie Y do X", "R0", "1", "R0", "", "krok licznika"},
    {"", "Zawsze", "czy X większe od Y", "R0", "100", "M0", "", ""},
    {"", "M0", "skok do etykiety", "Koniec", "", "", "", "po stu krokach"},
    {"", "I2", "kasowanie stanu", "", "", "Q1", "", ""},
    {"", "Zawsze", "iloczyn logiczny X i Y", "I3", "I4", "Q2", "", ""},
    {"", "Zawsze", "suma logiczna X i Y", "I5", "Q2", "Q3", "", ""},
    {"", "GSM_OK", "wysłanie SMS numer X", "1", "", "M1", "ERR0", "alarm SMS"},
    {"", "Zawsze", "odczyt wejścia analogowego X", "1", "", "R1", "", ""},
    {"", "Zawsze", "średnia X i Y", "R1", "R2", "R3", "", ""},
    {"", "Zawsze", "minimum X i Y", "R1", "R3", "R4", "", ""},
    {"", "Zawsze", "maksimum X i Y", "R1", "R3", "R5", "", ""},
    {"", "Zawsze", "czy X w zakresie do Y", "R1", "R5", "M2", "", ""},
    {"", "M2", "ustawienie stanu", "", "", "ALARM", "", "poza zakresem"},
    {"", "Zawsze", "start timera", "50", "", "M3", "", ""},
    {"", "Zawsze", "negowanie X", "M3", "", "Q4", "", ""},
    {"", "Zawsze", "skok do etykiety", "Petla", "", "", "", "następny krok"},
    {"Koniec", "Zawsze", "zerowanie licznika", "", "", "C0", "", ""},
    {"", "Zawsze", "kopiowanie stanu X", "I8", "", "Q8", "", "koniec programu"},
};

void PutDemoProgram(ProgramGrid& grid) {
    for (size_t i = 0; i < kDemoRows.size(); ++i) {
        // Vector index 0 goes to grid row 1, so the twenty entries fill rows 1 to 20 and row 0 is
        // never written.
        const int row = static_cast<int>(i) + 1;
        const DemoRow& r = kDemoRows[i];
        grid.SetCell(ColLabel, row, r.label);
        grid.SetCell(ColCondition, row, r.condition);
        grid.SetCell(ColFunction, row, r.function);
        grid.SetCell(ColParam1, row, r.x);
        grid.SetCell(ColParam2, row, r.y);
        grid.SetCell(ColResult, row, r.result);
        grid.SetCell(ColErrorFlag, row, r.errorFlag);
        grid.SetCell(ColComment, row, r.comment);
    }
}

} // namespace vx::test
