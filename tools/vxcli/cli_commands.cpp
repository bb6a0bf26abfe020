/*
 * Implements vxcli's file commands check, show, save and export. Each command builds a fresh
 * Session from the catalogue folder and opens the program file into its grid and labels through
 * Open. It then validates, lists, saves or exports the program and maps the outcome to kExitOk,
 * kExitInvalid or kExitError. Unreadable or unwritable files are reported on the error stream;
 * validation messages, skipped lines and listings go to the output stream.
 */
#include "tools/vxcli/cli_commands.h"

#include "editor/model/catalogue.h"
#include "editor/model/labels.h"
#include "editor/model/model_texts.h"
#include "editor/model/program_file.h"
#include "editor/model/program_grid.h"
#include "editor/model/text_export.h"

#include <memory>
#include <ostream>

namespace vx::cli {
namespace {

// The model as the editor holds it: catalogues of the module type, language texts applied.
struct Session {
    Catalogues catalogues;
    ModelTexts texts;
    ProgramGrid grid;
    LabelBook labels;
};

// Loads one catalogue and passes on what the load had to say.
void ReportCatalogue(const CliContext& context, const std::filesystem::path& file,
                     const CatalogueLoadResult& result) {
    // Every warning is passed on. The bare "no FILE" message appears only when the load read
    // nothing and gave no warning, so a failed load is not reported twice.
    for (const std::string& warning : result.warnings) {
        context.err << "vxcli: " << warning << "\n";
    }
    if (!result.read && result.warnings.empty()) {
        context.err << "vxcli: no " << file.string() << "\n";
    }
}

std::unique_ptr<Session> MakeSession(const CliContext& context) {
    auto session = std::make_unique<Session>();
    const auto functionsFile = context.catalogueDir / "Function.VXf";
    const auto variablesFile = context.catalogueDir / "Var.VXv";
    // Both files are loaded and reported before the combined message, so a folder holding neither
    // can print two "no" lines followed by the explanation.
    const CatalogueLoadResult functions = session->catalogues.functions.LoadFile(functionsFile);
    const CatalogueLoadResult variables = session->catalogues.variables.LoadFile(variablesFile);
    ReportCatalogue(context, functionsFile, functions);
    ReportCatalogue(context, variablesFile, variables);
    if (!functions.read && !variables.read) {
        context.err << "vxcli: " << context.catalogueDir.string()
                    << " holds no catalogues: only the built-in operators are known (--dir "
                       "names the folder of the module type)\n";
    }
    // The texts are applied after both loads, to the catalogues as loaded.
    session->texts.Load();
    session->texts.ApplyTo(session->catalogues);
    return session;
}

enum class Opened { Whole, LinesSkipped, Failed };

// Opens a program file into the session. Failed (with a message) when it cannot be read;
// LinesSkipped (with a message on the output naming the file's lines) when some of its
// lines fit no row, so that the program read is not the program in the file.
Opened Open(const CliContext& context, Session& session, const std::filesystem::path& file) {
    const OpenResult result =
        OpenProgramFile(file, session.grid, session.labels, session.catalogues);
    // There is no default branch: Opened falls through to the skipped-line check below, while the
    // two failures return before it.
    switch (result.status) {
    case OpenStatus::Opened:
        break;
    case OpenStatus::CannotRead:
        context.err << "vxcli: cannot read " << file.string() << "\n";
        return Opened::Failed;
    case OpenStatus::TooLarge:
        context.err << "vxcli: " << file.string() << " is too large for a program file\n";
        return Opened::Failed;
    }
    if (result.skippedFileLines.empty()) {
        return Opened::Whole;
    }
    context.out << file.string() << ": line";
    context.out << (result.skippedFileLines.size() > 1 ? "s " : " ");
    for (std::size_t i = 0; i < result.skippedFileLines.size(); ++i) {
        context.out << (i == 0 ? "" : ", ") << result.skippedFileLines[i];
    }
    context.out << " skipped (row number outside 1..1024 or no such function)\n";
    return Opened::LinesSkipped;
}

bool RowHasContent(const ProgramGrid& grid, int row) {
    // Only the columns from ColLabel through ColComment count as content.
    for (int column = ColLabel; column <= ColComment; ++column) {
        if (!grid.Cell(column, row).empty()) {
            return true;
        }
    }
    return false;
}

} // namespace

int Check(const CliContext& context, const std::filesystem::path& file) {
    const auto session = MakeSession(context);
    switch (Open(context, *session, file)) {
    case Opened::Whole:
        break;
    // Skipped lines make the check fail without validating the rest of the program.
    case Opened::LinesSkipped:
        return kExitInvalid;
    case Opened::Failed:
        return kExitError;
    }
    std::string message;
    if (!CheckProgram(session->grid, session->labels, session->catalogues, session->texts,
                      message)) {
        context.out << message << "\n";
        return kExitInvalid;
    }
    context.out << "OK\n";
    return kExitOk;
}

int Show(const CliContext& context, const std::filesystem::path& file) {
    const auto session = MakeSession(context);
    const Opened opened = Open(context, *session, file);
    if (opened == Opened::Failed) {
        return kExitError;
    }
    const ProgramGrid& grid = session->grid;
    int last = 0;
    // Finds the last non-empty row among rows 1 to kGridRows - 1. Empty rows before it are still
    // listed, rows after it are not, and an empty grid lists nothing.
    for (int row = 1; row < kGridRows; ++row) {
        if (RowHasContent(grid, row)) {
            last = row;
        }
    }
    for (int row = 1; row <= last; ++row) {
        // The listing numbers rows from zero, so grid row 1 prints as 0. Each row is followed by
        // every column from ColLabel up to kGridColumns - 1, separated by tabs.
        context.out << row - 1;
        for (int column = ColLabel; column < kGridColumns; ++column) {
            context.out << '\t' << grid.Cell(column, row);
        }
        context.out << '\n';
    }
    // A program with skipped lines is still listed, but the exit code shows that it was read
    // incompletely.
    return opened == Opened::Whole ? kExitOk : kExitInvalid;
}

int Save(const CliContext& context, const std::filesystem::path& in,
         const std::filesystem::path& out) {
    const auto session = MakeSession(context);
    switch (Open(context, *session, in)) {
    case Opened::Whole:
        break;
    case Opened::LinesSkipped:
        return kExitInvalid; // writing would lose the skipped rows
    case Opened::Failed:
        return kExitError;
    }
    std::string message;
    switch (SaveProgramFile(out, session->grid, session->labels, session->catalogues,
                            session->texts, message)) {
    case SaveStatus::Saved:
        return kExitOk;
    case SaveStatus::Invalid:
        context.out << message << "\n";
        return kExitInvalid;
    case SaveStatus::CannotWrite:
        // CannotWrite leaves the switch for the shared message below.
        break;
    }
    context.err << "vxcli: cannot write " << out.string() << "\n";
    return kExitError;
}

int Export(const CliContext& context, const std::filesystem::path& in,
           const std::filesystem::path& out) {
    const auto session = MakeSession(context);
    switch (Open(context, *session, in)) {
    case Opened::Whole:
        break;
    case Opened::LinesSkipped:
        return kExitInvalid; // writing would lose the skipped rows
    case Opened::Failed:
        return kExitError;
    }
    std::string message;
    switch (ExportProgramText(out, session->grid, session->labels, session->catalogues,
                              session->texts, message)) {
    case ExportStatus::Written:
        return kExitOk;
    case ExportStatus::Invalid:
        context.out << message << "\n";
        return kExitInvalid;
    // As in Save, CannotWrite falls through to the message after the switch.
    case ExportStatus::CannotWrite:
        break;
    }
    context.err << "vxcli: cannot write " << out.string() << "\n";
    return kExitError;
}

} // namespace vx::cli
