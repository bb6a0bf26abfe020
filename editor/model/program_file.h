#pragma once

// Program files (*.VXp): one line per used program row with the encoded row in
// hexadecimal, the row's label and its comment, lines ended by CR LF.
//
// The grid holds jump targets as labels; every function here that reads the grid for a
// file converts labels to numbers first and back afterwards, whatever the outcome.

#include "editor/model/catalogue.h"
#include "editor/model/labels.h"
#include "editor/model/model_texts.h"
#include "editor/model/program_grid.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// A program file larger than this is refused: a full program takes about 180 KB.
inline constexpr std::size_t kProgramFileMaxBytes = 16u * 1024u * 1024u;

// Clearing the program: frees the label table and the jump list and empties columns 1..8
// of every program row (column 0 and the hidden modifier columns stay).
void ClearProgram(ProgramGrid& grid, LabelBook& labels);

enum class OpenStatus {
    Opened,
    CannotRead, // missing or unreadable: the grid is unchanged
    TooLarge,   // beyond kProgramFileMaxBytes: the grid is unchanged
};

struct OpenResult {
    OpenStatus status = OpenStatus::CannotRead;
    int linesRead = 0;    // lines that filled a grid row
    int linesSkipped = 0; // lines whose row number is outside 1..1024 or whose function
                          // code names no catalogue entry (64 or more, or a free entry)
    std::vector<std::size_t> skippedFileLines; // their lines in the file (from 1)
};

// Fills the grid from the bytes of a program file (each line UTF-8, or Windows-1250 from the
// old platform; CR LF or LF): clears the program, decodes every line into its row, then
// converts numbers to labels. Never fails; lines that fit no row are counted as skipped.
OpenResult LoadProgramText(std::string_view bytes, ProgramGrid& grid, LabelBook& labels,
                           const Catalogues& catalogues);

// The open command: reads the whole file, then LoadProgramText. A file that cannot be
// read (or is too large) leaves the grid as it was.
OpenResult OpenProgramFile(const std::filesystem::path& file, ProgramGrid& grid, LabelBook& labels,
                           const Catalogues& catalogues);

// Labels to numbers, validation, numbers to labels. True when the program may leave the
// editor; otherwise false with the validation message ("Wiersz 2: brak nazwy funkcji").
bool CheckProgram(ProgramGrid& grid, LabelBook& labels, const Catalogues& catalogues,
                  const ModelTexts& texts, std::string& message);

// One file line: "0x%04x 0x%04X 0x%08X 0x%08X 0x%08X 0x%08X 0x%08X" from the counter,
// the function code and the five words, then " :" + label cut to 15 characters and
// " ;" + comment cut to 80 characters when present, then CR LF. Control characters in
// the comment are written as spaces so that the line reads back whole.
std::string FormatProgramFileLine(std::uint16_t counter, const EncodedRow& row);

// The text of the program file of a program that passed CheckProgram: labels to numbers,
// one line per row with a non-empty Function cell, numbers to labels.
std::string FormatProgramFile(ProgramGrid& grid, LabelBook& labels, const Catalogues& catalogues);

// Writes FormatProgramFile to `file` through a temporary file in the same folder and a
// rename, so a failed save leaves the previous file whole. False when it cannot be
// written. The program must have passed CheckProgram.
bool WriteProgramFile(const std::filesystem::path& file, ProgramGrid& grid, LabelBook& labels,
                      const Catalogues& catalogues);

enum class SaveStatus { Saved, Invalid, CannotWrite };

// CheckProgram, then WriteProgramFile (the save command without its dialog). On Invalid
// the message holds the validation message and no file is touched.
SaveStatus SaveProgramFile(const std::filesystem::path& file, ProgramGrid& grid, LabelBook& labels,
                           const Catalogues& catalogues, const ModelTexts& texts,
                           std::string& message);

} // namespace vx
