#pragma once

#include "editor/model/grid_search.h"
#include "editor/model/program_grid.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The find dialog: the text to look for and the two search options. Shown at its stored
// place, which it stores again when it closes.
class TFrmPFind : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxTextChars = 255;

    explicit TFrmPFind(QWidget* owner = nullptr);

    // Texts of section VXprog_fnd of the language file, with its font.
    void SetLanguage();

    QLabel* FindLbl = nullptr;
    QLineEdit* Find = nullptr;
    QCheckBox* CaseSensitive = nullptr;
    QCheckBox* WholeWords = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

namespace vx {

// The search state of the editor window.
struct FindState {
    std::string findText;
    std::string replaceText;
    bool caseSensitive = false;
    bool wholeContents = false;
    bool findActive = false;
    bool replaceActive = false;
};

// Settings of the search: texts and options under Settings, dialog places under Windows.
std::string ReadSearchText(const char* name);
void StoreSearchText(const char* name, const std::string& text);

// The dialog part of the find command: the stored text and options in the dialog, shown
// modally; its text and options go into the state whatever the answer. On OK they are
// stored, the search becomes active when the text is not empty, and true is returned.
bool RunFindDialog(QWidget* owner, FindState& state);

enum class FindAgainResult {
    NothingToFind, // neither a search nor a replacement is active
    ReplaceOnly,   // the replacement texts are active: nothing is searched
    Found,
    NotFound, // the search ends: the next find again has nothing to find
};

struct FindAgainOutcome {
    FindAgainResult result = FindAgainResult::NothingToFind;
    CellPosition position; // the match when Found
};

// Find again from the current cell: the next match after it, left to right and top to
// bottom, never wrapping.
FindAgainOutcome FindAgain(FindState& state, const ProgramGrid& grid, const CellPosition& current);

// Text of the not-found message: the NO_FND text, a line break and the text looked for.
std::string NotFoundText(const std::string& notFound, const FindState& state);

} // namespace vx
