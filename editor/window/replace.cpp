/*
 * Builds the find-and-replace dialog with fixed geometry, gives it its texts from the language
 * file each time it is shown, and runs it through RunReplaceDialog. The dialog stays alive but
 * hidden and disabled between uses; Execute enables it only for the modal run. Its show and hide
 * events restore and save its screen place. RunReplaceDialog moves the stored search texts into
 * the fields, copies the edited fields back into FindState afterwards, and stores them only on OK.
 */
#include "editor/window/replace.h"

#include "editor/window/dialog_setup.h"
#include "editor/window/lang_tables.h"
#include "editor/window/text_convert.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace {

// Keys and default texts of the VXprog_repl section, read through LangSection in SetLanguage.
constexpr std::array kReplaceTexts = std::to_array<vx::LangDefault>({
    {"CAPTIN", "Zastęowanie tekstu"},
    {"LBL_FI", "Znajdź"},
    {"LBL_RP", "Zastąp"},
    {"OK____", "OK"},
    {"CANCEL", "Anuluj"},
});

} // namespace

TFrmPRepl::TFrmPRepl(QWidget* owner) : QDialog(owner) {
    setObjectName("TFrmPRepl");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(330, 104);
    FindLbl = new QLabel(this);
    FindLbl->setObjectName("FindLbl");
    FindLbl->setGeometry(8, 12, 60, 17);
    Find = new QLineEdit(this);
    Find->setObjectName("Find");
    // Both fields share the find dialog's length limit.
    Find->setMaxLength(TFrmPFind::kMaxTextChars);
    Find->setGeometry(72, 9, 250, 22);
    // Buddies let each label's shortcut move focus to its field.
    FindLbl->setBuddy(Find);
    ReplLbl = new QLabel(this);
    ReplLbl->setObjectName("ReplLbl");
    ReplLbl->setGeometry(8, 41, 60, 17);
    Replace = new QLineEdit(this);
    Replace->setObjectName("Replace");
    Replace->setMaxLength(TFrmPFind::kMaxTextChars);
    Replace->setGeometry(72, 38, 250, 22);
    ReplLbl->setBuddy(Replace);
    OkBtn = new QPushButton(this);
    OkBtn->setObjectName("OkBtn");
    OkBtn->setGeometry(166, 70, 75, 25);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(247, 70, 75, 25);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    setEnabled(false);
    hide();
}

void TFrmPRepl::SetLanguage() {
    vx::LangSection texts("VXprog_repl", kReplaceTexts);
    TLangFont font;
    texts.Load(vx::kEditorLanguageFile, &font);
    vx::ApplyLangFont(*this, font);
    setWindowTitle(vx::ToQString(texts.Text("CAPTIN")));
    FindLbl->setText(vx::ToQString(texts.Text("LBL_FI")));
    ReplLbl->setText(vx::ToQString(texts.Text("LBL_RP")));
    OkBtn->setText(vx::ToQString(texts.Text("OK____")));
    CancelBtn->setText(vx::ToQString(texts.Text("CANCEL")));
}

int TFrmPRepl::Execute() {
    setEnabled(true);
    const int result = exec();
    setEnabled(false);
    return result;
}

void TFrmPRepl::showEvent(QShowEvent* event) {
    vx::MoveToStoredPlace(*this, "Repl_X", "Repl_Y");
    // Texts are reloaded on every show, so a language change applies the next time the dialog
    // opens.
    SetLanguage();
    Find->setFocus();
    QDialog::showEvent(event);
}

void TFrmPRepl::hideEvent(QHideEvent* event) {
    vx::StorePlace(*this, "Repl_X", "Repl_Y");
    QDialog::hideEvent(event);
}

namespace vx {

bool RunReplaceDialog(TFrmPRepl& dialog, FindState& state) {
    state.findText = ReadSearchText("Find");
    state.replaceText = ReadSearchText("Replace");
    dialog.Find->setText(ToQString(state.findText));
    dialog.Replace->setText(ToQString(state.replaceText));
    const bool ok = dialog.Execute() == QDialog::Accepted;
    // The fields are copied back even after Cancel, so the state keeps what was typed while the
    // stored texts stay unchanged.
    state.findText = ToUtf8(dialog.Find->text());
    state.replaceText = ToUtf8(dialog.Replace->text());
    if (ok) {
        StoreSearchText("Find", state.findText);
        StoreSearchText("Replace", state.replaceText);
        state.findActive = false;
        // An empty find text leaves replacement inactive.
        state.replaceActive = !state.findText.empty();
    }
    return ok;
}

} // namespace vx
