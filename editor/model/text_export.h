#pragma once

// Text export: a fixed-width listing of the program for printing, two header lines from
// the column header texts and one line per used row, lines ended by CR LF. Output only.

#include "editor/model/catalogue.h"
#include "editor/model/labels.h"
#include "editor/model/model_texts.h"
#include "editor/model/program_grid.h"

#include <filesystem>
#include <string>

namespace vx {

// The two header lines and the empty line after them.
std::string FormatExportHeader(const ModelTexts& texts);

// The listing of a program that passed CheckProgram (program_file.h). Jump rows show their
// target label, so the grid is expected to hold labels (as it does after CheckProgram).
// Widths are counted in characters; a field wider than its width pushes the rest right.
std::string FormatTextExport(const ProgramGrid& grid, const Catalogues& catalogues,
                             const ModelTexts& texts);

// Writes FormatTextExport through a temporary file and a rename (the old file stays whole
// on failure). The program must have passed CheckProgram. False when it cannot be written.
bool WriteTextExport(const std::filesystem::path& file, const ProgramGrid& grid,
                     const Catalogues& catalogues, const ModelTexts& texts);

enum class ExportStatus { Written, Invalid, CannotWrite };

// CheckProgram, then WriteTextExport (the export command without its dialog). On Invalid
// the message holds the validation message and no file is touched.
ExportStatus ExportProgramText(const std::filesystem::path& file, ProgramGrid& grid,
                               LabelBook& labels, const Catalogues& catalogues,
                               const ModelTexts& texts, std::string& message);

} // namespace vx
