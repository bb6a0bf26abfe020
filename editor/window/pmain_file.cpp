// The file commands of the main window: new, open, save and the text export.

#include "common/dialogs/choice.h"
#include "common/dialogs/info.h"
#include "common/services/log.h"
#include "common/services/settings.h"
#include "editor/model/program_file.h"
#include "editor/model/text_export.h"
#include "editor/window/file_dialog.h"
#include "editor/window/grid_editing.h"
#include "editor/window/grid_undo.h"
#include "editor/window/pmain.h"
#include "editor/window/text_convert.h"

#include <QMessageBox>

namespace {

constexpr int kMessageTime = 10000;
// Index into fileFilter_ for program files; the text export uses kTextFilterIndex instead.
constexpr int kProgramFilterIndex = 4;
constexpr int kTextFilterIndex = 1;
constexpr const char* kProgramExtension = "*.prg";
constexpr const char* kOpenTitle = "Odczytywanie pliku programu";
constexpr const char* kSaveTitle = "Zapisywanie pliku programu";

// Holds the command lock while a command runs.
class CommandLock {
public:
    // The lock is taken on construction and released by the destructor, so every early return of a
    // command releases it. Copying is deleted so it is released exactly once.
    explicit CommandLock(TFrmPrg& window) : window_(window) { window_.TakeCommandLock(); }
    ~CommandLock() { window_.ReleaseCommandLock(); }
    CommandLock(const CommandLock&) = delete;
    CommandLock& operator=(const CommandLock&) = delete;

private:
    TFrmPrg& window_;
};

} // namespace

void TFrmPrg::ClearProgramShown() {
    editing_->CloseEditor();
    {
        // The clear runs inside one undo scope, so a single undo restores the whole program. The
        // scope closes before the cursor moves, so that move is not part of the step.
        vx::GridUndo::Scope scope(*undo_, "wymazanie programu");
        vx::ClearProgram(grid_, labels_);
    }
    // After clearing, the cursor goes to row 1 in the label column.
    editing_->CellMode(1, vx::ColLabel);
    editing_->GridReplaced();
}

void TFrmPrg::ShowValidationFailure(const std::string& message) {
    TInfo info(this, kMessageTime, Text("INF_V0").c_str(), Text("INF_V1").c_str(),
               Text("INF_V2").c_str(), Text("INF_V3").c_str(), message.c_str());
    info.Execute();
}

void TFrmPrg::ShowWriteFailure(const std::string& file) {
    // Saving that silently fails would leave the user believing the program is stored.
    QMessageBox box(QMessageBox::Warning, vx::ToQString(Text("INF_20")),
                    vx::ToQString("Nie można zapisać pliku:\n" + file), QMessageBox::Ok, this);
    box.exec();
}

void TFrmPrg::cm_newClick() {
    // The lock is held while the question window is open and during the clear.
    CommandLock lock(*this);
    TChoice question(this, kMessageTime, Text("INF_20").c_str(), Text("INF_21").c_str(),
                     Text("INF_25").c_str(), Text("INF_26").c_str(), Text("INF_27").c_str());
    if (question.Execute() == TChoice::kYes) {
        ClearProgramShown();
    }
}

void TFrmPrg::cm_openClick() {
    CommandLock lock(*this);
    // The editor is closed before the dialog, so a pending cell edit is not left open over the new
    // file.
    editing_->CloseEditor();
    const std::optional<std::string> file =
        vx::AskFileName(this, {QString::fromUtf8(kOpenTitle), fileFilter_, kProgramFilterIndex,
                               kProgramExtension, ProgName, false});
    if (!file) {
        return;
    }
    // The name is remembered and stored in the settings before reading, so even a file that fails
    // to read sets the next dialog's starting path.
    ProgName = *file;
    SET_KEY("Folders", "ProgName", ProgName.c_str());
    const vx::OpenResult result = vx::OpenProgramFile(*file, grid_, labels_, catalogues_);
    // A failed open is only logged: the undo history and cursor are left as they were.
    if (result.status != vx::OpenStatus::Opened) {
        Log(0, ("Program file not read: " + *file).c_str());
        return;
    }
    // Skipped lines do not fail the open; only their count is logged.
    if (result.linesSkipped != 0) {
        Log(0, ("Program file lines without a grid row or function skipped: " +
                std::to_string(result.linesSkipped))
                   .c_str());
    }
    // Another program: the steps of the previous one no longer apply.
    undo_->Clear();
    editing_->CellMode(1, vx::ColLabel);
    editing_->GridReplaced();
}

void TFrmPrg::cm_saveClick() {
    CommandLock lock(*this);
    editing_->CloseEditor();
    std::string message;
    // Validation runs before the file dialog, so a program that fails the check never gets as far
    // as asking for a name.
    if (!vx::CheckProgram(grid_, labels_, catalogues_, modelTexts_, message)) {
        ShowValidationFailure(message);
        return;
    }
    const std::optional<std::string> file =
        vx::AskFileName(this, {QString::fromUtf8(kSaveTitle), fileFilter_, kProgramFilterIndex,
                               kProgramExtension, ProgName, true});
    if (!file) {
        return;
    }
    ProgName = *file;
    SET_KEY("Folders", "ProgName", ProgName.c_str());
    // The undo stack is marked clean only after a successful write, so a failed save still counts
    // as unsaved.
    if (vx::WriteProgramFile(*file, grid_, labels_, catalogues_)) {
        undo_->Stack()->setClean();
    } else {
        ShowWriteFailure(*file);
    }
    // GridReplaced runs whether the write succeeded or not.
    editing_->GridReplaced();
}

void TFrmPrg::cm_exportClick() {
    editing_->CloseEditor();
    std::string message;
    // Unlike save, the check runs before the lock is taken, so the validation message is shown
    // with the commands still enabled.
    if (!vx::CheckProgram(grid_, labels_, catalogues_, modelTexts_, message)) {
        ShowValidationFailure(message);
        return;
    }
    CommandLock lock(*this);
    const std::optional<std::string> file =
        vx::AskFileName(this, {QString::fromUtf8(kSaveTitle), fileFilter_, kTextFilterIndex,
                               "*.txt", TextName, true});
    if (!file) {
        return;
    }
    TextName = *file;
    SET_KEY("Folders", "TextName", TextName.c_str());
    // Export leaves the undo stack's clean mark alone: a text export does not count as saving the
    // program.
    if (!vx::WriteTextExport(*file, grid_, catalogues_, modelTexts_)) {
        ShowWriteFailure(*file);
    }
    editing_->GridReplaced();
}
