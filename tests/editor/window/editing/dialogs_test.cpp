// The find and replace dialogs, the search state and the undo steps of the grid, without
// the main window (which needs the engine).

#include "common/services/settings.h"
#include "editor/model/row_commands.h"
#include "editor/window/find.h"
#include "editor/window/grid_undo.h"
#include "editor/window/replace.h"
#include "tests/support/temp_home.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace vx {
namespace {

// Runs `body`; the first modal dialog that shows meanwhile is handed to `answer`.
void WhileAnswering(const std::function<void(QWidget*)>& answer,
                    const std::function<void()>& body) {
    // seen makes sure only the first modal dialog is answered, even if it stays open over several
    // ticks.
    bool seen = false;
    QTimer poll;
    // Every 5 ms the timer looks for a modal widget; its ticks are only handled while body runs a
    // nested event loop, as a modal dialog does.
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && !seen) {
            seen = true;
            answer(modal);
        }
    });
    poll.start();
    body();
    poll.stop();
    // A body that returns without showing any dialog fails the test here.
    EXPECT_TRUE(seen) << "no dialog was shown";
}

std::string Stored(const char* name) {
    char buffer[1100] = {};
    GET_KEY("Settings", name, "<none>", buffer, sizeof buffer);
    return buffer;
}

class Dialogs : public ::testing::Test {
protected:
    // The dialogs' own Polish texts: no language file of the build tree, where another
    // program may have chosen a language, takes part.
    Dialogs() {
        // The variable is set before INIT_KEY and removed in the destructor, so later tests do not
        // inherit it.
        setenv("VX_LANG_DIR", home.path().c_str(), 1);
        INIT_KEY();
    }
    ~Dialogs() override { unsetenv("VX_LANG_DIR"); }

    test::TempHome home;
};

TEST_F(Dialogs, FindDialogTakesTheTextAlwaysAndStoresItOnOkOnly) {
    SET_KEY("Settings", "Find", "zawsze");
    SET_INT_KEY("Settings", "CaseSensitive", 1);
    FindState state;

    // Cancel after changing everything: the state follows the dialog, the store does not.
    WhileAnswering(
        [](QWidget* modal) {
            auto* dialog = qobject_cast<TFrmPFind*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Znajdywanie tekstu");
            EXPECT_EQ(dialog->FindLbl->text(), "Znajdź");
            EXPECT_EQ(dialog->CaseSensitive->text(), "Uwzględnij wielkość liter");
            EXPECT_EQ(dialog->WholeWords->text(), "Tylko cała zawartość");
            EXPECT_EQ(dialog->CancelBtn->text(), "Anuluj");
            EXPECT_TRUE(dialog->OkBtn->isDefault());
            // In the fresh temporary home there is no stored place, so the dialog opens at 10,10.
            EXPECT_EQ(dialog->pos(), QPoint(10, 10));
            EXPECT_EQ(dialog->Find->text(), "zawsze");
            EXPECT_EQ(dialog->Find->maxLength(), 255);
            EXPECT_TRUE(dialog->CaseSensitive->isChecked());
            EXPECT_FALSE(dialog->WholeWords->isChecked());
            dialog->Find->setText("kop");
            dialog->CaseSensitive->setChecked(false);
            dialog->WholeWords->setChecked(true);
            dialog->move(40, 50);
            dialog->CancelBtn->click();
        },
        [&] { EXPECT_FALSE(RunFindDialog(nullptr, state)); });
    EXPECT_EQ(state.findText, "kop");
    EXPECT_FALSE(state.caseSensitive);
    EXPECT_TRUE(state.wholeContents);
    EXPECT_FALSE(state.findActive);
    EXPECT_EQ(Stored("Find"), "zawsze");
    EXPECT_EQ(GET_INT_KEY("Settings", "CaseSensitive", -1), 1);
    // -1 is the default, so the cancel never wrote WholeWords.
    EXPECT_EQ(GET_INT_KEY("Settings", "WholeWords", -1), -1);
    // The place is stored however the dialog closes.
    EXPECT_EQ(GET_INT_KEY("Windows", "Fnd_X", -1), 40);
    EXPECT_EQ(GET_INT_KEY("Windows", "Fnd_Y", -1), 50);

    // OK stores text and options and starts a search.
    state.replaceActive = true;
    WhileAnswering(
        [](QWidget* modal) {
            auto* dialog = qobject_cast<TFrmPFind*>(modal);
            ASSERT_NE(dialog, nullptr);
            // The place stored by the cancel is used when the dialog opens again.
            EXPECT_EQ(dialog->pos(), QPoint(40, 50));
            dialog->Find->setText("Łąka");
            dialog->WholeWords->setChecked(true);
            dialog->OkBtn->click();
        },
        [&] { EXPECT_TRUE(RunFindDialog(nullptr, state)); });
    // A text with Polish letters comes back from the store unchanged.
    EXPECT_EQ(Stored("Find"), "Łąka");
    EXPECT_EQ(GET_INT_KEY("Settings", "WholeWords", -1), 1);
    EXPECT_TRUE(state.findActive);
    EXPECT_FALSE(state.replaceActive);

    // OK with an empty text: no search.
    WhileAnswering(
        [](QWidget* modal) {
            auto* dialog = qobject_cast<TFrmPFind*>(modal);
            dialog->Find->clear();
            dialog->OkBtn->click();
        },
        [&] { RunFindDialog(nullptr, state); });
    EXPECT_FALSE(state.findActive);
}

TEST_F(Dialogs, LongSearchTextsSurviveTheStore) {
    // 255 two-byte characters: more bytes than characters.
    std::string text;
    for (int i = 0; i < 255; ++i) {
        text += "ż";
    }
    // 256 characters are stored and 255 come back: the cut is by characters, not by the 510 bytes
    // they take.
    StoreSearchText("Find", text + "ż");
    EXPECT_EQ(ReadSearchText("Find"), text);
}

TEST_F(Dialogs, FindAgainVisitsEveryMatchThenStops) {
    ProgramGrid grid;
    grid.SetCell(ColFunction, 1, "kopiowanie liczby X");
    grid.SetCell(ColComment, 1, "kopia");
    grid.SetCell(ColFunction, 3, "Kopiowanie stanu X");
    grid.SetCell(ColLabel, 5, "KOP");
    grid.SetCell(ColComment, kGridRows - 1, "kop"); // the last grid row is never searched

    FindState state;
    // With no text and no search active, FindAgain reports NothingToFind.
    EXPECT_EQ(FindAgain(state, grid, {1, 1}).result, FindAgainResult::NothingToFind);

    state.findText = "kop";
    state.findActive = true;
    CellPosition at{1, 1};
    std::vector<CellPosition> visited;
    // Each Found position becomes the start of the next search, so the loop walks the matches
    // until NotFound.
    for (;;) {
        const FindAgainOutcome outcome = FindAgain(state, grid, at);
        if (outcome.result != FindAgainResult::Found) {
            EXPECT_EQ(outcome.result, FindAgainResult::NotFound);
            break;
        }
        visited.push_back(outcome.position);
        at = outcome.position;
    }
    // Matches come back in row order, and both "Kopiowanie" and "KOP" count, so the default search
    // ignores letter case and needs the text only to be contained.
    const std::vector<CellPosition> expected = {
        {1, ColFunction}, {1, ColComment}, {3, ColFunction}, {5, ColLabel}};
    EXPECT_EQ(visited, expected);
    // Running past the last match turns the search off, so the next call has nothing to find.
    EXPECT_FALSE(state.findActive);
    EXPECT_EQ(FindAgain(state, grid, at).result, FindAgainResult::NothingToFind);
    EXPECT_EQ(NotFoundText("Nie znaleziono:", state), "Nie znaleziono:\r\nkop");

    // Whole contents and letter case.
    state = FindState{"KOP", "", true, true, true, false};
    // "KOP" as whole contents with case taken into account hits only the label in row 5, and
    // "kopia" as whole contents skips the row-1 function that merely contains it.
    EXPECT_EQ(FindAgain(state, grid, {1, 0}).position, (CellPosition{5, ColLabel}));
    state = FindState{"kopia", "", false, true, true, false};
    EXPECT_EQ(FindAgain(state, grid, {1, 0}).position, (CellPosition{1, ColComment}));

    // A replacement only: nothing is searched.
    state = FindState{"kop", "x", false, false, false, true};
    // A state with only replaceActive set returns ReplaceOnly and leaves that flag on.
    EXPECT_EQ(FindAgain(state, grid, {1, 0}).result, FindAgainResult::ReplaceOnly);
    EXPECT_TRUE(state.replaceActive);
}

TEST_F(Dialogs, ReplaceDialogOnlyRemembersItsTexts) {
    SET_KEY("Settings", "Find", "R1");
    TFrmPRepl dialog;
    // The dialog object is hidden and disabled outside RunReplaceDialog; only while shown is it
    // enabled.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.isEnabled());
    FindState state;
    state.findActive = true;
    WhileAnswering(
        [](QWidget* modal) {
            auto* shown = qobject_cast<TFrmPRepl*>(modal);
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->isEnabled());
            EXPECT_EQ(shown->windowTitle(), "Zastęowanie tekstu");
            EXPECT_EQ(shown->ReplLbl->text(), "Zastąp");
            // The find field is filled from the stored Find text, the replace field starts empty.
            EXPECT_EQ(shown->Find->text(), "R1");
            EXPECT_EQ(shown->Replace->text(), "");
            shown->Replace->setText("R2");
            shown->move(70, 80);
            shown->OkBtn->click();
        },
        [&] { EXPECT_TRUE(RunReplaceDialog(dialog, state)); });
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.isEnabled());
    // OK stores the replacement and the window place, and switches the state from find to replace.
    EXPECT_EQ(Stored("Replace"), "R2");
    EXPECT_EQ(state.replaceText, "R2");
    EXPECT_FALSE(state.findActive);
    EXPECT_TRUE(state.replaceActive);
    EXPECT_EQ(GET_INT_KEY("Windows", "Repl_X", -1), 70);

    // Cancel: the texts are taken over, nothing is stored, the modes stay.
    WhileAnswering(
        [](QWidget* modal) {
            auto* shown = qobject_cast<TFrmPRepl*>(modal);
            EXPECT_EQ(shown->pos(), QPoint(70, 80));
            EXPECT_EQ(shown->Replace->text(), "R2");
            shown->Replace->setText("R3");
            shown->CancelBtn->click();
        },
        [&] { EXPECT_FALSE(RunReplaceDialog(dialog, state)); });
    EXPECT_EQ(state.replaceText, "R3");
    EXPECT_EQ(Stored("Replace"), "R2");
    EXPECT_TRUE(state.replaceActive);
}

class Undo : public ::testing::Test {
protected:
    // Twenty rows filled in five columns give each test something to delete and restore.
    Undo() : undo(grid) {
        for (int row = 1; row <= 20; ++row) {
            grid.SetCell(ColFunction, row, "negowanie X");
            grid.SetCell(ColCondition, row, "Zawsze");
            grid.SetCell(ColParam1, row, "Prawda");
            grid.SetCell(ColResult, row, std::to_string(row));
            grid.SetCell(ColComment, row, "wiersz " + std::to_string(row));
        }
        // A modifier on row 7 checks that undo brings back more than cell texts.
        grid.SetModifier(ColCondition, 7, 2);
        // The callback records the row range each undo or redo reports.
        undo.SetAfterChange([this](int first, int last) {
            afterFirst = first;
            afterLast = last;
        });
    }

    test::TempHome home;
    ProgramGrid grid;
    GridUndo undo;
    int afterFirst = 0;
    int afterLast = 0;
};

TEST_F(Undo, DeletedRowsComeBack) {
    Catalogues catalogues;
    LabelBook labels;
    RowBuffer buffer;
    const GridSnapshot before = TakeSnapshot(grid);
    {
        // The Scope turns everything DeleteRows changes into one undo step, taken when the block
        // ends.
        GridUndo::Scope scope(undo, "delete");
        DeleteRows(grid, labels, catalogues, RowRange{1, 20}, buffer);
    }
    ASSERT_TRUE(grid.Cell(ColFunction, 1).empty());
    ASSERT_EQ(undo.Stack()->count(), 1);

    undo.Stack()->undo();
    EXPECT_EQ(TakeSnapshot(grid).rows, before.rows);
    EXPECT_EQ(grid.Modifier(ColCondition, 7), 2);
    // The callback got rows 1 to 20, the range the step covered.
    EXPECT_EQ(afterFirst, 1);
    EXPECT_EQ(afterLast, 20);

    // Redo deletes again, leaving no used row; a second undo restores the last row too.
    undo.Stack()->redo();
    EXPECT_EQ(grid.LastUsedRow(), 0);
    undo.Stack()->undo();
    EXPECT_EQ(grid.Cell(ColComment, 20), "wiersz 20");
}

TEST_F(Undo, CellStepsMergeByKeyAndEmptyStepsAreDropped) {
    // The three digit scopes share the key ColResult * 2048 + 4, so they merge into one step whose
    // undo returns the fixture's "4".
    for (const char* digit : {"1", "12", "120"}) {
        GridUndo::RowScope scope(undo, "digit", 4, 4, ColResult * 2048 + 4);
        grid.SetCell(ColResult, 4, digit);
    }
    { GridUndo::RowScope scope(undo, "nothing", 1, 30); }
    {
        // The empty scope above pushed nothing, so only this step and the merged digit step make
        // the count of 2.
        GridUndo::RowScope scope(undo, "label", 2, 2);
        grid.SetCell(ColLabel, 2, "Start");
    }
    EXPECT_EQ(undo.Stack()->count(), 2);
    undo.Stack()->undo();
    EXPECT_TRUE(grid.Cell(ColLabel, 2).empty());
    EXPECT_EQ(grid.Cell(ColResult, 4), "120");
    undo.Stack()->undo();
    EXPECT_EQ(grid.Cell(ColResult, 4), "4");
    EXPECT_FALSE(undo.Stack()->canUndo());

    QObject owner;
    EXPECT_EQ(undo.CreateUndoAction(&owner, "undo")->shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(undo.CreateRedoAction(&owner, "redo")->shortcut(), QKeySequence("Ctrl+Y"));
}

} // namespace
} // namespace vx
