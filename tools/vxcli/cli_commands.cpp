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

std::unique_ptr<Session> MakeSession(const CliContext& context) {
    auto session = std::make_unique<Session>();
    session->catalogues.functions.LoadFile(context.catalogueDir / "Function.VXf");
    session->catalogues.variables.LoadFile(context.catalogueDir / "Var.VXv");
    session->texts.Load();
    session->texts.ApplyTo(session->catalogues);
    return session;
}

// Opens a program file into the session; false (with a message) when it cannot be read.
bool Open(const CliContext& context, Session& session, const std::filesystem::path& file) {
    const OpenResult result =
        OpenProgramFile(file, session.grid, session.labels, session.catalogues);
    switch (result.status) {
    case OpenStatus::Opened:
        break;
    case OpenStatus::CannotRead:
        context.err << "vxcli: cannot read " << file.string() << "\n";
        return false;
    case OpenStatus::TooLarge:
        context.err << "vxcli: " << file.string() << " is too large for a program file\n";
        return false;
    }
    if (result.linesSkipped > 0) {
        context.err << "vxcli: " << file.string() << ": " << result.linesSkipped
                    << " line(s) skipped (row number outside 1..1024 or no such function)\n";
    }
    return true;
}

bool RowHasContent(const ProgramGrid& grid, int row) {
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
    if (!Open(context, *session, file)) {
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
    if (!Open(context, *session, file)) {
        return kExitError;
    }
    const ProgramGrid& grid = session->grid;
    int last = 0;
    for (int row = 1; row < kGridRows; ++row) {
        if (RowHasContent(grid, row)) {
            last = row;
        }
    }
    for (int row = 1; row <= last; ++row) {
        context.out << row - 1;
        for (int column = ColLabel; column < kGridColumns; ++column) {
            context.out << '\t' << grid.Cell(column, row);
        }
        context.out << '\n';
    }
    return kExitOk;
}

int Save(const CliContext& context, const std::filesystem::path& in,
         const std::filesystem::path& out) {
    const auto session = MakeSession(context);
    if (!Open(context, *session, in)) {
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
        break;
    }
    context.err << "vxcli: cannot write " << out.string() << "\n";
    return kExitError;
}

int Export(const CliContext& context, const std::filesystem::path& in,
           const std::filesystem::path& out) {
    const auto session = MakeSession(context);
    if (!Open(context, *session, in)) {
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
    case ExportStatus::CannotWrite:
        break;
    }
    context.err << "vxcli: cannot write " << out.string() << "\n";
    return kExitError;
}

} // namespace vx::cli
