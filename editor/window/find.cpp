/*
 * The find dialog and the search state around it. TFrmPFind builds its fixed-size controls in
 * code, takes its texts and font from section VXprog_fnd with built-in fallbacks, and keeps its
 * place under Fnd_X and Fnd_Y. RunFindDialog fills the dialog from the stored settings, copies the
 * answer into FindState, and stores the settings only on OK. FindAgain then runs FindNextMatch
 * from the current cell and clears findActive when nothing follows. Search texts are cut to 255
 * UTF-8 characters both when read and when stored.
 */
#include "editor/window/find.h"

#include "common/platform/utf8.h"
#include "common/services/settings.h"
#include "editor/window/dialog_setup.h"
#include "editor/window/lang_tables.h"
#include "editor/window/text_convert.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <vector>

namespace {

// Fallback texts paired with the keys SetLanguage looks up in the language file.
constexpr std::array kFindTexts = std::to_array<vx::LangDefault>({
    {"CAPTIN", "Znajdywanie tekstu"},
    {"LBL_FI", "Znajdź"},
    {"LBL_CS", "Uwzględnij wielkość liter"},
    {"LBL_WW", "Tylko cała zawartość"},
    {"OK____", "OK"},
    {"CANCEL", "Anuluj"},
});

// Room for 255 characters of any length in UTF-8.
constexpr uint32_t kTextBytes = TFrmPFind::kMaxTextChars * 4 + 1;

} // namespace

TFrmPFind::TFrmPFind(QWidget* owner) : QDialog(owner) {
    setObjectName("TFrmPFind");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(330, 126);
    FindLbl = new QLabel(this);
    FindLbl->setObjectName("FindLbl");
    FindLbl->setGeometry(8, 12, 60, 17);
    Find = new QLineEdit(this);
    Find->setObjectName("Find");
    // The line edit limits the length while typing; StoreSearchText still cuts the text by
    // characters when it is stored.
    Find->setMaxLength(kMaxTextChars);
    Find->setGeometry(72, 9, 250, 22);
    // The buddy makes the label's mnemonic move focus into the text field.
    FindLbl->setBuddy(Find);
    CaseSensitive = new QCheckBox(this);
    CaseSensitive->setObjectName("CaseSensitive");
    CaseSensitive->setGeometry(8, 40, 314, 20);
    WholeWords = new QCheckBox(this);
    WholeWords->setObjectName("WholeWords");
    WholeWords->setGeometry(8, 62, 314, 20);
    OkBtn = new QPushButton(this);
    OkBtn->setObjectName("OkBtn");
    OkBtn->setGeometry(166, 92, 75, 25);
    // As the default button, OK is triggered by Enter pressed in the text field.
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(247, 92, 75, 25);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    Find->setFocus();
    // Runs last, after every control it labels exists.
    SetLanguage();
}

void TFrmPFind::SetLanguage() {
    vx::LangSection texts("VXprog_fnd", kFindTexts);
    TLangFont font;
    texts.Load(vx::kEditorLanguageFile, &font);
    vx::ApplyLangFont(*this, font);
    setWindowTitle(vx::ToQString(texts.Text("CAPTIN")));
    FindLbl->setText(vx::ToQString(texts.Text("LBL_FI")));
    CaseSensitive->setText(vx::ToQString(texts.Text("LBL_CS")));
    WholeWords->setText(vx::ToQString(texts.Text("LBL_WW")));
    OkBtn->setText(vx::ToQString(texts.Text("OK____")));
    CancelBtn->setText(vx::ToQString(texts.Text("CANCEL")));
}

void TFrmPFind::showEvent(QShowEvent* event) {
    // Moved before the base showEvent, so the window appears at its stored place instead of
    // jumping there.
    vx::MoveToStoredPlace(*this, "Fnd_X", "Fnd_Y");
    Find->setFocus();
    QDialog::showEvent(event);
}

void TFrmPFind::hideEvent(QHideEvent* event) {
    vx::StorePlace(*this, "Fnd_X", "Fnd_Y");
    QDialog::hideEvent(event);
}

namespace vx {

std::string ReadSearchText(const char* name) {
    std::vector<char> buffer(kTextBytes, '\0');
    GET_KEY("Settings", name, "", buffer.data(), kTextBytes);
    // The last byte is forced to zero in case the macro filled the whole buffer.
    buffer.back() = '\0';
    // The cut counts characters, not bytes: 255 four-byte characters fit the 1021-byte buffer
    // exactly.
    return Utf8Cut(buffer.data(), TFrmPFind::kMaxTextChars);
}

void StoreSearchText(const char* name, const std::string& text) {
    SET_KEY("Settings", name, Utf8Cut(text, TFrmPFind::kMaxTextChars).c_str());
}

bool RunFindDialog(QWidget* owner, FindState& state) {
    // The stored text replaces whatever the state held, so the dialog always opens with the last
    // confirmed search.
    state.findText = ReadSearchText("Find");
    TFrmPFind dialog(owner);
    dialog.Find->setText(ToQString(state.findText));
    dialog.CaseSensitive->setChecked(GET_INT_KEY("Settings", "CaseSensitive", 0) != 0);
    dialog.WholeWords->setChecked(GET_INT_KEY("Settings", "WholeWords", 0) != 0);
    const bool ok = dialog.exec() == QDialog::Accepted;
    state.findText = ToUtf8(dialog.Find->text());
    state.caseSensitive = dialog.CaseSensitive->isChecked();
    state.wholeContents = dialog.WholeWords->isChecked();
    if (ok) {
        StoreSearchText("Find", state.findText);
        SET_INT_KEY("Settings", "CaseSensitive", state.caseSensitive ? 1 : 0);
        SET_INT_KEY("Settings", "WholeWords", state.wholeContents ? 1 : 0);
        // An empty text leaves the search inactive, so a following FindAgain reports NothingToFind
        // unless a replacement is active.
        state.findActive = !state.findText.empty();
        // Clearing replaceActive makes FindAgain search again instead of reporting ReplaceOnly.
        state.replaceActive = false;
    }
    return ok;
}

FindAgainOutcome FindAgain(FindState& state, const ProgramGrid& grid, const CellPosition& current) {
    FindAgainOutcome outcome;
    if (!state.findActive && !state.replaceActive) {
        return outcome;
    }
    // A replacement is active with no active search: nothing is searched and the caller handles
    // the replacement.
    if (!state.findActive) {
        outcome.result = FindAgainResult::ReplaceOnly;
        return outcome;
    }
    const std::optional<CellPosition> match = FindNextMatch(
        grid, state.findText, SearchOptions{state.caseSensitive, state.wholeContents}, current);
    if (!match) {
        // After one NotFound, the next call returns NothingToFind, unless a replacement is active,
        // which gives ReplaceOnly.
        state.findActive = false;
        outcome.result = FindAgainResult::NotFound;
        return outcome;
    }
    outcome.result = FindAgainResult::Found;
    outcome.position = *match;
    return outcome;
}

std::string NotFoundText(const std::string& notFound, const FindState& state) {
    // The CR LF pair puts the searched text on its own line under the message.
    return notFound + "\r\n" + state.findText;
}

} // namespace vx
