#pragma once

#include "editor/window/find.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The replace dialog: the text to look for and its replacement. It lives as long as the
// program, hidden and disabled between uses, and keeps its texts; it is shown at its stored
// place, which it stores again when it closes.
class TFrmPRepl : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPRepl(QWidget* owner = nullptr);

    // Texts of section VXprog_repl of the language file, with its font.
    void SetLanguage();
    // Modal use: enabled while shown, disabled again afterwards. QDialog's result.
    int Execute();

    QLabel* FindLbl = nullptr;
    QLineEdit* Find = nullptr;
    QLabel* ReplLbl = nullptr;
    QLineEdit* Replace = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

namespace vx {

// The replace command: the stored texts in the dialog, shown modally; both texts go into
// the state whatever the answer. On OK they are stored, the search ends and the
// replacement becomes active when the find text is not empty; true is returned.
// Replacements themselves are never made.
bool RunReplaceDialog(TFrmPRepl& dialog, FindState& state);

} // namespace vx
