// Editing the program in the main window with keys and the mouse, the file commands
// through their dialogs, the row commands of the context menu, find and undo. Each case
// runs in its own process (see editing_launcher.cpp).

#include "common/dialogs/choice.h"
#include "common/dialogs/info.h"
#include "common/platform/paths.h"
#include "common/services/settings.h"
#include "editor/model/labels.h"
#include "editor/model/program_file.h"
#include "editor/window/drop_combo.h"
#include "editor/window/find.h"
#include "editor/window/grid_editing.h"
#include "editor/window/grid_undo.h"
#include "editor/window/pmain.h"
#include "editor/window/program_table_model.h"
#include "editor/window/program_view.h"
#include "engine/attach.h"
#include "tests/editor/window/editing/demo_program.h"
#include "tests/support/temp_home.h"

#include "tests/support/modal_gate.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>

#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// What a modal window said before it was answered.
struct ModalSeen {
    // Stays false in a default ModalSeen, which WhileAnswering returns when no modal window
    // appeared; the find case loops on this flag to notice the closing message.
    bool seen = false;
    QString title;
    QString text;
};

// Runs `body`; each modal window that appears meanwhile is recorded and handed to the next
// of `answers`, which must close it.
std::vector<ModalSeen> WhileAnsweringAll(const std::vector<std::function<void(QWidget*)>>& answers,
                                         const std::function<void()>& body) {
    // Records are kept in the order the windows appeared, so record i is always the window that
    // answers[i] was given.
    std::vector<ModalSeen> seen;
    // A window that is gone does not count: the next one may be given its address.
    QPointer<QWidget> last;
    // The poll handles a modal window only while this gate reports Ready, so windows met while it
    // does not are left for a later tick.
    const vx::test::ModalGate gate;
    // The timer fires every 10 ms while `body` runs. A command blocked in a dialog's exec loop
    // still processes timer events, which is how a window gets answered while the command has not
    // yet returned.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // A tick is skipped when there is no modal window, the gate is not ready, the window is
        // the one already answered (it may still be closing), or every answer has been used.
        // Windows beyond the last answer are recorded by no one and left open.
        if (modal == nullptr || !gate.Ready() || modal == last || seen.size() >= answers.size()) {
            return;
        }
        // Stored before the answer runs, so a window that stays open for another tick is not
        // recorded and answered twice.
        last = modal;
        // Title and text are read before the answer runs, because the answer closes the window.
        ModalSeen record{true, modal->windowTitle(), {}};
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            record.text = box->text();
        } else if (auto* choice = qobject_cast<TChoice*>(modal)) {
            record.text = QStringList({choice->Wiersz1->text(), choice->Wiersz2->text(),
                                       choice->Wiersz3->text(), choice->Wiersz4->text()})
                              .join('|');
        } else if (auto* info = qobject_cast<TInfo*>(modal)) {
            record.text = QStringList({info->Wiersz1->text(), info->Wiersz2->text(),
                                       info->Wiersz3->text(), info->Wiersz4->text()})
                              .join('|');
        }
        seen.push_back(record);
        // The index is the count just recorded minus one: the first window gets answers[0], the
        // second answers[1], and so on.
        answers[seen.size() - 1](modal);
    });
    poll.start();
    body();
    // Messages shown after the command returned (queued ones).
    for (int i = 0; i < 50 && seen.size() < answers.size(); ++i) {
        QTest::qWait(10);
    }
    // The timer is stopped before it and the locals its handler captures by reference go out of
    // scope.
    poll.stop();
    return seen;
}

// Wraps WhileAnsweringAll with a single answer and returns its record, or a default record with
// seen false when no window came.
ModalSeen WhileAnswering(const std::function<void(QWidget*)>& answer,
                         const std::function<void()>& body) {
    const std::vector<ModalSeen> seen = WhileAnsweringAll({answer}, body);
    return seen.empty() ? ModalSeen{} : seen.front();
}

// Ends any QDialog-derived modal with the accepted result; the message boxes and the find dialog
// are answered this way.
void Accept(QWidget* modal) {
    static_cast<QDialog*>(modal)->accept();
}
void AnswerYes(QWidget* modal) {
    // Only suits a TChoice window: the question is answered by clicking its Yes button, as a user
    // would.
    qobject_cast<TChoice*>(modal)->YesBtn->click();
}
// Fills a file dialog with a path and accepts it.
std::function<void(QWidget*)> ChooseFile(const fs::path& file, QString* title = nullptr,
                                         QString* filter = nullptr) {
    // The path is copied into the lambda, but title and filter are pointers, so the strings they
    // point to must still exist when the dialog appears.
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // A failed ASSERT here returns only from the lambda, so the dialog stays open and the case
        // fails on the assertion.
        ASSERT_NE(dialog, nullptr);
        if (title != nullptr) {
            *title = dialog->windowTitle();
        }
        if (filter != nullptr) {
            *filter = dialog->selectedNameFilter();
        }
        // The file is selected and the dialog accepted at once, inside the poll handler.
        dialog->selectFile(QString::fromStdString(file.string()));
        static_cast<QDialog*>(dialog)->accept();
    };
}

// Fills a file dialog with a path and accepts it from the event loop, so that a question
// the dialog asks meanwhile can be answered as well.
std::function<void(QWidget*)> ChooseFileLater(const fs::path& file) {
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Typed into the name box, as a user does: the name the dialog was opened with
        // is replaced whatever folder it shows.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(file.string()));
        // The accept is queued, so the poll handler returns first. A question that accept raises,
        // such as the replace box, then runs its loop from the event loop, where the next poll
        // tick can answer it.
        QMetaObject::invokeMethod(
            dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); }, Qt::QueuedConnection);
    };
}
// Fails with the box's text printed when the box has no Yes button, for example when a different
// message came instead of the replace question.
void AnswerReplace(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(QMessageBox::Yes), nullptr) << box->text().toStdString();
    box->button(QMessageBox::Yes)->click();
}

// Waits until the condition holds (at most 10 s).
bool WaitFor(const std::function<bool()>& condition) {
    // 1000 rounds of 10 ms give the 10 s limit. The condition is evaluated once more on return, so
    // the caller learns whether it finally held.
    for (int i = 0; i < 1000 && !condition(); ++i) {
        QTest::qWait(10);
    }
    return condition();
}

// Five rounds of processEvents let queued slots run, along with the events those slots post in
// turn. Nothing here waits for timers.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

class EditingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment comes from the launcher that runs each case in its own process; a case
        // started directly stops here.
        ASSERT_NE(std::getenv("VX_HOME"), nullptr) << "run through editing_window_test";
        ASSERT_NE(vx::LogMapp(), nullptr);
        // Level is reset to 0 for every case; only LevelTwoCannotEdit raises it, to 2, before
        // building a window, and there editing is locked.
        vx::LogMapp()->Level = 0;
        previous_ = fs::current_path();
        // Each case works in a fresh temporary folder holding copies of the two demo catalogues;
        // TearDown returns to the previous folder. Open comes last, after the folder, the language
        // folder and the copies are in place.
        fs::current_path(work_.path());
        // The language folder starts empty; FileDialogsSpeakTheProgramsLanguage writes a language
        // file into it before rebuilding the window.
        setenv("VX_LANG_DIR", languages_.path().c_str(), 1);
        for (const char* name : {"Function.VXf", "Var.VXv"}) {
            fs::copy_file(vx::test::SourceDir() / "data" / "demo" / name, work_.path() / name);
        }
        Open();
    }
    void Open() {
        // Cases that rebuild the window reset window_ before calling Open, so the old window is
        // destroyed before the new one is created.
        window_ = std::make_unique<TFrmPrg>();
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        Settle();
    }
    void TearDown() override {
        // The window is destroyed while the working folder is still the temporary one.
        window_.reset();
        fs::current_path(previous_);
        unsetenv("VX_LANG_DIR");
    }

    TFrmPrg& W() { return *window_; }
    vx::ProgramView* View() { return window_->Program; }
    // Note the argument order: Cell takes column first, while CellRect and Click take row first.
    // Rows are counted from 1 in both.
    const std::string& Cell(int column, int row) { return W().Grid().Cell(column, row); }

    QRect CellRect(int row, int column) {
        // Program rows start at 1 and model rows at 0: row 3 of the program is model row 2.
        const QModelIndex index = View()->model()->index(row - 1, column);
        // Scrolling first makes the rectangle a visible one even for lower rows such as 20 or 22,
        // so clicks land on the cell.
        View()->scrollTo(index);
        return View()->visualRect(index);
    }
    void Click(int row, int column, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(View()->viewport(), button, modifiers, CellRect(row, column).center());
        Settle();
        // A right click opens the context menu: closed again.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        Settle();
    }
    // A double click begins with a press, as it does on every desktop.
    void DoubleClick(int row, int column) {
        Click(row, column);
        QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, CellRect(row, column).center());
        Settle();
    }
    QLineEdit* Editor() {
        // The in-cell editor is a line edit inside the viewport. Hidden ones are skipped, and null
        // means no cell is being edited.
        for (QLineEdit* editor : View()->viewport()->findChildren<QLineEdit*>()) {
            if (editor->isVisible()) {
                return editor;
            }
        }
        return nullptr;
    }
    QWidget* KeyTarget() {
        QLineEdit* editor = Editor();
        // Keys go to the open editor, or else to the view, where the first typed key begins the
        // edit.
        return editor != nullptr ? static_cast<QWidget*>(editor) : View();
    }
    // Types ASCII text into the current cell, one key at a time.
    void Type(const std::string& text) {
        for (char c : text) {
            // Each char is sent as one key, so only ASCII text can be typed; words with other
            // letters, such as the boolean names, come from the program itself.
            QTest::keyClick(KeyTarget(), c);
        }
        Settle();
    }
    // A shortcut of the window (the window is made active first: a message box or a popup
    // that closed does not give the activation back on the offscreen platform).
    void Shortcut(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        W().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&W()));
        View()->setFocus();
        // The key is sent to the window rather than the view, so that the window's shortcuts
        // (undo, redo, find) receive it.
        QTest::keyClick(&W(), key, modifiers);
        Settle();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(KeyTarget(), key, modifiers);
        Settle();
    }
    // The demo program of twenty rows, written straight into the grid.
    void PutDemoProgram() {
        vx::test::PutDemoProgram(W().Grid());
        // The grid is filled directly, bypassing the view, and GridReplaced is then called on the
        // editing object; InCellListOffersWhatTheCellTakes pairs SetCell with the same call.
        W().Editing().GridReplaced();
    }
    // Opens the context menu over a cell and clicks one of its commands.
    void Menu(int row, int column, QAction* command) {
        // The right click first moves the current cell and selection as a user's click does. The
        // menu it opened is closed by Click and then opened again at the cell's centre, so it is
        // known to be visible.
        Click(row, column, Qt::RightButton);
        W().PopupMenu1Popup(CellRect(row, column).center());
        Settle();
        QMenu* menu = W().PopupMenu1;
        ASSERT_TRUE(menu->isVisible());
        // The command is clicked at its place in the menu, so it is triggered through the menu, as
        // a user would trigger it.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(command).center());
        Settle();
    }
    // Clicks an item of the open in-cell list, as a user does.
    void ChooseInList(const QString& text) {
        vx::DropComboBox* list = W().InCellList;
        QAbstractItemView* view = list->view();
        ASSERT_TRUE(view->isVisible()) << text.toStdString();
        // For an absent text, findText gives -1 and the index is invalid, which the next assertion
        // reports with the text.
        const QModelIndex index = view->model()->index(list->findText(text), 0);
        ASSERT_TRUE(index.isValid()) << text.toStdString();
        view->scrollTo(index);
        // A release soon after the list opened is taken for the end of the opening click.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        const QPoint at = view->visualRect(index).center();
        // The pointer is moved over the item first, so the list tracks it before the click.
        QTest::mouseMove(view->viewport(), at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        Settle();
    }
    void PressDigits(const std::vector<int>& digits) {
        for (int digit : digits) {
            // DgtDigit is indexed by the digit's value: DgtDigit[4] is the button for 4.
            QTest::mouseClick(W().DgtDigit[static_cast<size_t>(digit)], Qt::LeftButton);
        }
        Settle();
    }
    // Both ends are included: Column(c, 2, 6) gives five cells, rows 2 to 6.
    std::vector<std::string> Column(int column, int first, int last) {
        std::vector<std::string> cells;
        for (int row = first; row <= last; ++row) {
            cells.push_back(Cell(column, row));
        }
        return cells;
    }

    // Members are destroyed in reverse order, window_ first. TearDown has already reset the window
    // and restored the working folder before the temporary folders go.
    vx::test::TempDir work_;
    vx::test::TempDir languages_;
    fs::path previous_;
    std::unique_ptr<TFrmPrg> window_;
};

// Typed in another case, the name is matched to the catalogue, rewritten in its spelling, and its
// condition is filled. Tab then moves to the first parameter.
TEST_F(EditingWindow, TypedFunctionNameTakesTheCatalogueSpelling) {
    Click(1, vx::ColFunction);
    Type("Dodawanie y do x");
    Key(Qt::Key_Tab);
    EXPECT_EQ(Cell(vx::ColFunction, 1), "dodawanie Y do X");
    EXPECT_EQ(Cell(vx::ColCondition, 1), "Zawsze");
    EXPECT_EQ(W().Editing().CurrentColumn(), vx::ColParam1);
    EXPECT_EQ(W().Editing().CurrentFunction(), 15);

    // A jump to a label no row carries: said, and the move goes on.
    Click(3, vx::ColFunction);
    Type("skok do etykiety");
    Key(Qt::Key_Tab);
    Type("Nigdzie");
    // Accepting the question lets Tab carry on to the second parameter. The jump is then listed
    // for row 3 even though its label is on no row.
    const ModalSeen label = WhileAnswering(Accept, [&] { Key(Qt::Key_Tab); });
    EXPECT_EQ(label.title, "Czy na pewno?");
    EXPECT_EQ(label.text, "nieznana etykieta");
    EXPECT_EQ(W().Editing().CurrentColumn(), vx::ColParam2);
    EXPECT_EQ(W().Labels().JumpList(), (std::vector<int>{3}));

    // An unknown name keeps the cell current and says so.
    Click(2, vx::ColFunction);
    Type("dodawanie");
    // Leaving the cell by clicking another checks the name, and the check fails. The cell stays
    // current both in the editing object and in the view.
    const ModalSeen seen = WhileAnswering(Accept, [&] { Click(2, vx::ColResult); });
    EXPECT_EQ(seen.title, "UWAGA!");
    EXPECT_EQ(seen.text, "nieznana funkcja");
    EXPECT_EQ(W().Editing().CurrentRow(), 2);
    EXPECT_EQ(W().Editing().CurrentColumn(), vx::ColFunction);
    EXPECT_EQ(View()->currentIndex().column(), vx::ColFunction);
    // The condition is not filled because the name was not accepted.
    EXPECT_TRUE(Cell(vx::ColCondition, 2).empty());
}

TEST_F(EditingWindow, KeysFollowTheColumnRules) {
    // "and" through its button: the Function cell, then the condition.
    Click(1, vx::ColLabel);
    // Clicking the operator button with the label cell current still writes the Function cell, and
    // the cursor moves on to the condition.
    W().DgtOperator[0]->click();
    Settle();
    EXPECT_EQ(Cell(vx::ColFunction, 1), "iloczyn logiczny X i Y");
    EXPECT_EQ(W().Editing().CurrentColumn(), vx::ColCondition);

    struct Step {
        int column;
        std::string keys;
        std::string cell; // afterwards (after Enter)
    };
    // Each step clicks row 1's cell, types the keys and presses Return. "_1Start" loses the two
    // leading characters that are not letters; the 18-letter label is cut to its first 13.
    const Step steps[] = {
        {vx::ColParam1, "1", "Prawda"}, // bool parameter: 1 and 0 write the words
        {vx::ColParam1, "5", "Prawda"}, // other keys do nothing
        {vx::ColParam2, "0", "Fałsz"},
        {vx::ColLabel, "_1Start", "Start"},                    // labels begin with a letter
        {vx::ColLabel, "abcdefghijklmnopqr", "abcdefghijklm"}, // what a file keeps
    };
    for (const Step& step : steps) {
        Click(1, step.column);
        Type(step.keys);
        Key(Qt::Key_Return);
        EXPECT_EQ(Cell(step.column, 1), step.cell) << step.keys;
    }
    // Images stay disabled at this point, where a label cell is current;
    // DigitButtonsAndModifierImages shows them enabled for a variable condition.
    EXPECT_FALSE(W().Editing().ImagesEnabled());

    // Comments stop at 80 characters.
    Click(1, vx::ColComment);
    // 85 typed characters leave 80 in the cell; the last five are dropped.
    Type(std::string(85, 'k'));
    Key(Qt::Key_Return);
    EXPECT_EQ(Cell(vx::ColComment, 1), std::string(80, 'k'));

    // A row without function takes no parameter, result or comment.
    for (int column : {vx::ColParam1, vx::ColResult, vx::ColComment}) {
        Click(3, column);
        Type("R1");
        Key(Qt::Key_Return);
        EXPECT_TRUE(Cell(column, 3).empty()) << column;
    }
}

TEST_F(EditingWindow, DigitButtonsAndModifierImages) {
    Click(1, vx::ColFunction);
    Type("dodawanie Y do X");
    Key(Qt::Key_Tab);
    Type("R5");
    Key(Qt::Key_Return);
    ASSERT_EQ(Cell(vx::ColParam1, 1), "R5");
    // The first digit replaces "R5" rather than adding to it: 1, 2, 0 give "120", not "R5120".
    for (int digit : {1, 2, 0}) {
        W().DgtDigit[static_cast<size_t>(digit)]->click();
    }
    Settle();
    EXPECT_EQ(Cell(vx::ColParam1, 1), "120");
    // The three digits are one step.
    W().Undo().Stack()->undo();
    EXPECT_EQ(Cell(vx::ColParam1, 1), "R5");

    // Digits 2..9 have no use in a condition.
    Click(1, vx::ColCondition);
    EXPECT_FALSE(W().DgtDigit[5]->isEnabled());
    EXPECT_TRUE(W().DgtDigit[0]->isEnabled());
    // In a condition only 0 and 1 are enabled; 0 writes the same word the boolean parameter step
    // wrote for 0.
    W().DgtDigit[0]->click();
    Settle();
    EXPECT_EQ(Cell(vx::ColCondition, 1), "Nigdy");

    // A variable condition takes a modifier from the images.
    Type(" ");
    ASSERT_TRUE(W().InCellList->isVisible());
    const int i3 = W().InCellList->findText("I3");
    ASSERT_GE(i3, 0);
    emit W().InCellList->activated(i3);
    W().InCellList->hidePopup();
    Settle();
    EXPECT_EQ(Cell(vx::ColCondition, 1), "I3");
    EXPECT_TRUE(W().Editing().ImagesEnabled());
    // The third image sets modifier 2 on the condition, the cursor stays on that cell, and the
    // model reports the same value through its picture role.
    QTest::mouseClick(W().Act[2], Qt::LeftButton);
    Settle();
    EXPECT_EQ(W().Grid().Modifier(vx::ColCondition, 1), 2);
    EXPECT_EQ(W().Editing().CurrentColumn(), vx::ColCondition);
    EXPECT_EQ(View()
                  ->model()
                  ->index(0, vx::ColCondition)
                  .data(vx::ProgramTableModel::ModifierPictureRole)
                  .toInt(),
              2);
}

TEST_F(EditingWindow, FunctionsListWidensAndEntersTheFunction) {
    vx::DropComboBox* functions = W().Functions;
    const QRect closed = functions->geometry();
    functions->showPopup();
    // While open, the Functions box reaches 75 pixels further left; it gets its former geometry
    // back when closed.
    EXPECT_EQ(functions->geometry(), closed.adjusted(-75, 0, 0, 0));
    functions->hidePopup();
    EXPECT_EQ(functions->geometry(), closed);

    Click(2, vx::ColComment);
    // Choosing a function while any cell of row 2 is current (here the comment) writes it into
    // that row's Function cell and moves on to the condition.
    emit functions->activated(16);
    Settle();
    EXPECT_EQ(Cell(vx::ColFunction, 2), "ustawienie stanu");
    EXPECT_EQ(W().Editing().CurrentRow(), 2);
    EXPECT_EQ(W().Editing().CurrentColumn(), vx::ColCondition);
}

TEST_F(EditingWindow, InCellListOffersWhatTheCellTakes) {
    vx::ProgramGrid& grid = W().Grid();
    // A comparison in row 2 makes that row's result take boolean outputs, which the second list
    // checks.
    grid.SetCell(vx::ColFunction, 2, "czy X większe od Y");
    W().Editing().GridReplaced();

    // Condition: the constant words and the boolean inputs.
    DoubleClick(1, vx::ColCondition);
    vx::DropComboBox* list = W().InCellList;
    ASSERT_TRUE(list->isVisible());
    // Two constant words first, then the boolean inputs from the demo catalogues; an output such
    // as ALARM is absent.
    EXPECT_EQ(list->count(), 2 + 89);
    EXPECT_EQ(list->itemText(0), "Zawsze");
    EXPECT_EQ(list->itemText(1), "Nigdy");
    EXPECT_EQ(list->itemText(2), "I1");
    EXPECT_EQ(list->findText("ALARM"), -1);
    // Placed over the cell, widened to the left.
    const QRect cell = CellRect(1, vx::ColCondition);
    // The cell's corner is mapped from viewport to window coordinates, the frame the list's
    // geometry uses. The list's right edge is one pixel past the cell's.
    const QPoint cellRight = View()->viewport()->mapTo(&W(), cell.topRight());
    EXPECT_EQ(list->geometry().right(), cellRight.x() + 1);
    list->hidePopup();

    // Result of a comparison: the boolean outputs.
    DoubleClick(2, vx::ColResult);
    ASSERT_TRUE(list->isVisible());
    // The result list holds only outputs: it starts at Q1 and lacks inputs such as I1.
    EXPECT_EQ(list->count(), 77);
    EXPECT_EQ(list->itemText(0), "Q1");
    EXPECT_EQ(list->findText("I1"), -1);
    emit list->activated(list->findText("ALARM"));
    list->hidePopup();
    Settle();
    EXPECT_EQ(Cell(vx::ColResult, 2), "ALARM");

    // Another cell hides the list.
    Click(3, vx::ColLabel);
    EXPECT_FALSE(list->isVisible());
}

TEST_F(EditingWindow, RightClickSelectsInsideOrOutsideTheBlock) {
    PutDemoProgram();
    Click(3, vx::ColLabel);
    // Shift-clicking a second row turns the selection into the row block 3..5. Model row 3 is
    // program row 4, inside the block.
    Click(5, vx::ColResult, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(W().Editing().SelectedRows(), (vx::RowRange{3, 5}));
    EXPECT_TRUE(W().Editing().Selection().RowSelect());
    EXPECT_TRUE(View()->selectionModel()->isSelected(View()->model()->index(3, vx::ColLabel)));

    // A right click inside the block keeps the block and only moves the current row.
    Click(4, vx::ColComment, Qt::RightButton);
    EXPECT_EQ(W().Editing().SelectedRows(), (vx::RowRange{3, 5}));
    EXPECT_EQ(W().Editing().CurrentRow(), 4);

    // A right click outside the block replaces it with that single row and clears the old
    // selection.
    Click(8, vx::ColComment, Qt::RightButton);
    EXPECT_EQ(W().Editing().SelectedRows(), (vx::RowRange{8, 8}));
    EXPECT_FALSE(View()->selectionModel()->isSelected(View()->model()->index(3, vx::ColLabel)));
    // Row mode: typing does not edit.
    Type("x");
    EXPECT_EQ(Editor(), nullptr);

    // A plain left click is cell editing again.
    Click(6, vx::ColComment);
    EXPECT_TRUE(W().Editing().Selection().Editing());
    EXPECT_EQ(W().Editing().SelectedRows(), (vx::RowRange{6, 6}));
}

TEST_F(EditingWindow, DraggedRowKeepsItsLabelAndJumps) {
    PutDemoProgram();
    // Row 19 holds the label Koniec, the jump in row 5 goes there.
    ASSERT_EQ(Cell(vx::ColLabel, 19), "Koniec");
    // Rows are dragged by their row-number cell; the press, move and release are sent separately,
    // as a user's drag is.
    const QPoint from = CellRect(19, vx::ColRowNumber).center();
    QTest::mousePress(View()->viewport(), Qt::LeftButton, {}, from);
    const QPoint to = CellRect(2, vx::ColRowNumber).center();
    QTest::mouseMove(View()->viewport(), to);
    QTest::mouseRelease(View()->viewport(), Qt::LeftButton, {}, to);
    Settle();

    // Row 19 is now row 2, and the former row 2 is shifted down to row 3. The row numbers are
    // rewritten 1 to 20 after the move.
    EXPECT_EQ(Cell(vx::ColLabel, 2), "Koniec");
    EXPECT_EQ(Cell(vx::ColFunction, 2), "zerowanie licznika");
    EXPECT_EQ(Cell(vx::ColFunction, 3), "ustawienie stanu");
    for (int row = 1; row <= 20; ++row) {
        EXPECT_EQ(Cell(vx::ColRowNumber, row), vx::RowNumberText(row)) << row;
    }
    // The jump still names the label, which now stands on line 1.
    EXPECT_EQ(Cell(vx::ColParam1, 6), "Koniec");
    const std::string file = vx::FormatProgramFile(W().Grid(), W().Labels(), W().Catalogues());
    EXPECT_NE(file.find("0x0006 0x0018 0x04000000 0x00000001"), std::string::npos) << file;
    // The move is one step.
    W().Undo().Stack()->undo();
    EXPECT_EQ(Cell(vx::ColLabel, 19), "Koniec");
    EXPECT_TRUE(Cell(vx::ColLabel, 2).empty());
}

TEST_F(EditingWindow, RowCommandsOfTheContextMenu) {
    PutDemoProgram();
    // An empty buffer: paste is disabled.
    W().PopupMenu1Popup(CellRect(2, vx::ColLabel).center());
    EXPECT_FALSE(W().cm_paste->isEnabled());
    W().PopupMenu1->hide();

    // Copy rows 3..5 (the loop with its jump to Koniec) and paste them at row 2.
    Click(3, vx::ColLabel);
    Click(5, vx::ColLabel, Qt::LeftButton, Qt::ShiftModifier);
    // The copy is chosen over row 4, inside the block, so the block 3..5 stays selected and is
    // what gets copied.
    Menu(4, vx::ColLabel, W().cm_copy);
    // Pasting at row 2 inserts the three rows before it. The old rows 2..5 move down by three and
    // Koniec moves from 19 to 22.
    Menu(2, vx::ColLabel, W().cm_paste);
    EXPECT_TRUE(W().cm_paste->isEnabled());
    // Rows 2..4 are the copies; rows 5 and 6 are the old rows 2 and 3.
    EXPECT_EQ(
        Column(vx::ColFunction, 2, 6),
        (std::vector<std::string>{"dodawanie Y do X", "czy X większe od Y", "skok do etykiety",
                                  "ustawienie stanu", "dodawanie Y do X"}));
    EXPECT_TRUE(Cell(vx::ColLabel, 2).empty()); // labels are not copied
    EXPECT_EQ(Cell(vx::ColLabel, 6), "Petla");
    EXPECT_EQ(Cell(vx::ColLabel, 22), "Koniec");
    // Both jumps still reach Koniec; the later jump still reaches Petla.
    EXPECT_EQ(Cell(vx::ColParam1, 4), "Koniec");
    EXPECT_EQ(Cell(vx::ColParam1, 8), "Koniec");
    EXPECT_EQ(Cell(vx::ColParam1, 21), "Petla");
    // After a paste the pasted rows are the selected block.
    EXPECT_EQ(W().Editing().SelectedRows(), (vx::RowRange{2, 4}));

    // Delete the pasted rows again: the program is as before.
    Menu(3, vx::ColLabel, W().cm_delete);
    EXPECT_EQ(W().Grid().LastUsedRow(), 20);
    vx::ProgramGrid expected;
    vx::test::PutDemoProgram(expected);
    for (int row = 1; row <= 20; ++row) {
        for (int column = vx::ColLabel; column <= vx::ColComment; ++column) {
            EXPECT_EQ(Cell(column, row), expected.Cell(column, row)) << row << "/" << column;
        }
    }
    EXPECT_TRUE(W().Editing().Selection().Editing());
    EXPECT_EQ(W().Editing().CurrentRow(), 3);

    // Cut moves the row into the buffer.
    Menu(20, vx::ColLabel, W().cm_cut);
    EXPECT_EQ(W().Grid().LastUsedRow(), 19);
    EXPECT_EQ(W().Buffer().rows.size(), 1u);
}

TEST_F(EditingWindow, DeletedRowsComeBackWithUndo) {
    PutDemoProgram();
    vx::ProgramGrid expected;
    vx::test::PutDemoProgram(expected);
    Click(1, vx::ColLabel);
    Click(20, vx::ColLabel, Qt::LeftButton, Qt::ShiftModifier);
    // All 20 rows are selected, and the delete is chosen over row 10, inside the block, so the
    // grid is left with no used row.
    Menu(10, vx::ColLabel, W().cm_delete);
    ASSERT_EQ(W().Grid().LastUsedRow(), 0);

    ASSERT_TRUE(W().cm_undo->isEnabled());
    Shortcut(Qt::Key_Z, Qt::ControlModifier);
    for (int row = 1; row <= 20; ++row) {
        EXPECT_EQ(W().Grid().Row(row), expected.Row(row)) << row;
    }
    // The delete was the only step, since PutDemoProgram adds none, so after undoing it undo is
    // disabled.
    EXPECT_FALSE(W().cm_undo->isEnabled());
    // Redo deletes the rows again; the edit-menu undo then brings them back, the same as Ctrl+Z.
    Shortcut(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(W().Grid().LastUsedRow(), 0);
    // The same from the edit menu.
    W().cm_undo->trigger();
    EXPECT_EQ(W().Grid().LastUsedRow(), 20);
    // The jumps find their labels again.
    EXPECT_EQ(W().Labels().FindLabelRow("Koniec"), 19);
}

// Each step of a case is one undo step: Ctrl+Z walks back through them one at a time.
TEST_F(EditingWindow, EveryEditOfACellIsAnUndoStepOfItsOwn) {
    using Step = std::function<void()>;
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Row 3 is used because of what the demo holds there, noted in the trailing comment.
    const int row = 3; // "dodawanie Y do X" R0, 1 -> R0
    const Case cases[] = {
        {"typed twice",
         {[&] {
              Click(row, vx::ColParam1);
              Type("R1");
              Key(Qt::Key_Return);
          },
          [&] {
              Type("R2");
              Key(Qt::Key_Return);
          }}},
        {"chosen twice in the list",
         {[&] {
              DoubleClick(row, vx::ColCondition);
              ChooseInList("I3");
          },
          [&] {
              DoubleClick(row, vx::ColCondition);
              ChooseInList("I4");
          }}},
        {"typed, then chosen",
         {[&] {
              Click(row, vx::ColParam1);
              Type("R1");
              Key(Qt::Key_Return);
          },
          [&] {
              DoubleClick(row, vx::ColParam1);
              ChooseInList("R2");
          }}},
        {"digit buttons, the cell left between",
         {[&] {
              Click(row, vx::ColParam2);
              PressDigits({4, 5});
          },
          [&] {
              // Clicking the comment and back between presses makes the 6 a separate step from 4
              // and 5.
              Click(row, vx::ColComment);
              Click(row, vx::ColParam2);
              PressDigits({6});
          }}},
        {"digit buttons, then typed",
         {[&] {
              Click(row, vx::ColParam2);
              PressDigits({7, 8});
          },
          [&] {
              // Typing after the digit buttons is a step of its own, not merged with the digits.
              Type("9");
              Key(Qt::Key_Return);
          }}},
    };
    // Each case gets a new window, so its undo stack starts empty. A snapshot of the row is taken
    // before the first step and after each step, and each snapshot must differ from the one
    // before.
    for (const Case& c : cases) {
        window_.reset();
        Open();
        PutDemoProgram();
        std::vector<vx::GridRow> rows = {W().Grid().Row(row)};
        for (const Step& step : c.steps) {
            step();
            rows.push_back(W().Grid().Row(row));
            EXPECT_NE(rows.back(), rows[rows.size() - 2]) << c.what << " step " << rows.size() - 1;
        }
        // With two steps there are three snapshots: two Ctrl+Z compare the row with snapshot 1 and
        // then snapshot 0.
        for (size_t back = rows.size() - 1; back > 0; --back) {
            Shortcut(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(W().Grid().Row(row), rows[back - 1])
                << c.what << ": undo to " << back - 1 << ", column 4 " << Cell(vx::ColParam1, row)
                << ", column 5 " << Cell(vx::ColParam2, row);
        }
        // After undoing every step nothing is left to undo, so loading the demo added no step and
        // no edit took two.
        EXPECT_FALSE(W().Undo().Stack()->canUndo()) << c.what;
    }
}

TEST_F(EditingWindow, KeysNeverMakeTheRowNumberColumnCurrent) {
    PutDemoProgram();
    struct Case {
        const char* what;
        int row;
        int column;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int toRow;
        int toColumn;
    };
    // Each case clicks a cell, presses one key and names where the cursor must end. Shift+Tab in a
    // row's label goes to the comment of the row above but stays put in row 1; Tab from a comment
    // goes to the next row's label.
    const Case cases[] = {
        {"Left", 3, vx::ColLabel, Qt::Key_Left, {}, 3, vx::ColLabel},
        {"Home", 3, vx::ColResult, Qt::Key_Home, {}, 3, vx::ColLabel},
        {"Ctrl+Left", 3, vx::ColLabel, Qt::Key_Left, Qt::ControlModifier, 3, vx::ColLabel},
        {"Ctrl+Home", 5, vx::ColParam1, Qt::Key_Home, Qt::ControlModifier, 1, vx::ColLabel},
        {"Shift+Tab", 4, vx::ColLabel, Qt::Key_Backtab, Qt::ShiftModifier, 3, vx::ColComment},
        {"Shift+Tab in row 1", 1, vx::ColLabel, Qt::Key_Backtab, Qt::ShiftModifier, 1,
         vx::ColLabel},
        {"Tab at the end of a row", 6, vx::ColComment, Qt::Key_Tab, {}, 7, vx::ColLabel},
    };
    char letter = 'a';
    for (const Case& c : cases) {
        Click(c.row, c.column);
        Key(c.key, c.modifiers);
        EXPECT_EQ(View()->currentIndex().column(), c.toColumn) << c.what;
        EXPECT_EQ(View()->currentIndex().row(), c.toRow - 1) << c.what;
        EXPECT_EQ(W().Editing().CurrentColumn(), c.toColumn) << c.what;
        // What is typed next lands in the cell shown current.
        const std::string typed = std::string("Q") + letter++;
        Type(typed);
        Key(Qt::Key_Return);
        EXPECT_EQ(Cell(c.toColumn, c.toRow), typed) << c.what;
    }
    // Nor does a click on a row number (it begins dragging the row).
    Click(5, vx::ColComment);
    // The current index stays on program row 5's comment, model row 4.
    Click(8, vx::ColRowNumber);
    EXPECT_EQ(View()->currentIndex(), View()->model()->index(4, vx::ColComment));
}

// The lists drop below or above their box and scroll at 16 (Functions) and 32 lines (the
// in-cell list), inside the screen, whatever the style.
TEST_F(EditingWindow, ChoiceListsScrollAtTheirLineCounts) {
    // Lines are counted from the rows under the viewport's top and bottom pixels. The popup's
    // frame must lie inside the available screen area, and the list is closed afterwards for the
    // next check.
    auto check = [&](vx::DropComboBox* list, int lines, const std::string& what) {
        QAbstractItemView* view = list->view();
        QWidget* popup = view->window();
        ASSERT_TRUE(popup->isVisible()) << what;
        ASSERT_GT(list->count(), lines) << what;
        const int first = view->indexAt(QPoint(2, 1)).row();
        const int last = view->indexAt(QPoint(2, view->viewport()->height() - 2)).row();
        EXPECT_EQ(last - first + 1, lines) << what;
        const QRect area = W().screen()->availableGeometry();
        EXPECT_TRUE(area.contains(popup->frameGeometry()))
            << what << ": " << popup->frameGeometry().top() << ".."
            << popup->frameGeometry().bottom();
        list->hidePopup();
        Settle();
    };
    for (const char* style : {"Fusion", "Windows"}) {
        // The window is destroyed before the style changes and rebuilt after it.
        window_.reset();
        QApplication::setStyle(QStyleFactory::create(style));
        Open();
        for (const bool low : {false, true}) {
            const std::string what = std::string(style) + (low ? " near the screen bottom" : "");
            if (low) {
                const QRect area = W().screen()->availableGeometry();
                // The window's bottom is put at the bottom of the screen area, so the lists can no
                // longer drop below their boxes.
                W().move(W().x(), area.bottom() - W().frameGeometry().height());
                Settle();
            }
            // The Functions list is opened by a click on its box, the in-cell list by a double
            // click on a condition.
            QTest::mouseClick(W().Functions, Qt::LeftButton);
            Settle();
            check(W().Functions, 16, "Functions " + what);
            DoubleClick(2, vx::ColCondition);
            check(W().InCellList, 32, "in-cell list " + what);
        }
    }
}

TEST_F(EditingWindow, UndoAndRedoKeys) {
    Click(1, vx::ColFunction);
    // The operator button enters the addition, as the ASSERT below confirms.
    W().DgtOperator[15]->click();
    Settle();
    ASSERT_EQ(Cell(vx::ColFunction, 1), "dodawanie Y do X");
    Shortcut(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Cell(vx::ColFunction, 1).empty());
    Shortcut(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Cell(vx::ColFunction, 1), "dodawanie Y do X");
}

TEST_F(EditingWindow, FindVisitsEveryMatchThenReportsNotFound) {
    // Before any search text is given, F3 only says there is nothing to find.
    const ModalSeen before = WhileAnswering(Accept, [&] { Shortcut(Qt::Key_F3); });
    EXPECT_EQ(before.title, "UWAGA!");
    EXPECT_EQ(before.text, "Nie ma czego wyszukać/zamienić");

    PutDemoProgram();
    Click(1, vx::ColLabel);
    // Ctrl+F opens the find dialog; the answer fills in "stan" and presses OK. The text is then
    // stored under "Find", where ReadSearchText reads it back.
    WhileAnswering(
        [](QWidget* modal) {
            auto* dialog = qobject_cast<TFrmPFind*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->Find->setText("stan");
            dialog->OkBtn->click();
        },
        [&] { Shortcut(Qt::Key_F, Qt::ControlModifier); });
    Settle();
    EXPECT_EQ(vx::ReadSearchText("Find"), "stan");

    // "stan" stands in the functions of rows 2, 6, 15 and 20.
    std::vector<int> rows;
    // The dialog's own search already made the first match current, in the Function column.
    rows.push_back(W().Editing().CurrentRow());
    EXPECT_EQ(W().Editing().CurrentColumn(), vx::ColFunction);
    ModalSeen last;
    // F3 is pressed at most ten times, until one press shows a message. Each press that shows none
    // records the row it moved to.
    for (int i = 0; i < 10 && !last.seen; ++i) {
        last = WhileAnswering(Accept, [&] { Shortcut(Qt::Key_F3); });
        if (!last.seen) {
            rows.push_back(W().Editing().CurrentRow());
        }
    }
    EXPECT_EQ(rows, (std::vector<int>{2, 6, 15, 20}));
    EXPECT_EQ(last.text, "Nie znaleziono:\r\nstan");
    const ModalSeen again = WhileAnswering(Accept, [&] { Shortcut(Qt::Key_F3); });
    // After the not-found message F3 has nothing to search for again, so it gives the same message
    // as before the first search.
    EXPECT_EQ(again.text, "Nie ma czego wyszukać/zamienić");
}

TEST_F(EditingWindow, SaveAndOpenThroughTheDialogs) {
    PutDemoProgram();
    const fs::path file = work_.path() / "demo.VXp";
    QString title;
    QString filter;
    bool lockedMeanwhile = false;
    WhileAnswering(
        [&](QWidget* modal) {
            // Checked while the save dialog is open: New, Save and About are disabled, while Close
            // and Find stay enabled.
            lockedMeanwhile = !W().ButNew->isEnabled() && !W().cm_save->isEnabled() &&
                              !W().cm_about->isEnabled() && W().cm_close->isEnabled() &&
                              W().cm_find->isEnabled();
            ChooseFile(file, &title, &filter)(modal);
        },
        [&] { W().ButSave->trigger(); });
    EXPECT_EQ(title, "Zapisywanie pliku programu");
    EXPECT_EQ(filter, "Programy sterujące (*.VXp)");
    EXPECT_TRUE(lockedMeanwhile);
    EXPECT_TRUE(W().ButNew->isEnabled());
    ASSERT_TRUE(fs::exists(file));
    const std::string text = vx::test::ReadFileBytes(file);
    // The saved file has 20 line feeds, as many as the demo has rows.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);
    EXPECT_EQ(W().ProgName, file.string());
    char stored[512] = {};
    // The saved path is also stored in the settings; the zeroed 512-byte buffer is filled from key
    // ProgName of section Folders, with an empty default.
    GET_KEY("Folders", "ProgName", "", stored, sizeof stored);
    EXPECT_EQ(std::string(stored), file.string());

    // New, asked: the grid is emptied.
    const ModalSeen question = WhileAnswering(AnswerYes, [&] { W().cm_new->trigger(); });
    EXPECT_EQ(question.title, "UWAGA!");
    EXPECT_EQ(question.text, "Czy na pewno|wymazać|program|użytkownika");
    EXPECT_EQ(W().Grid().LastUsedRow(), 0);

    // Open gives the same grid back.
    WhileAnswering(ChooseFile(file, &title), [&] { W().cm_open->trigger(); });
    EXPECT_EQ(title, "Odczytywanie pliku programu");
    vx::ProgramGrid expected;
    vx::test::PutDemoProgram(expected);
    // Row 21 is compared too, so nothing may follow the demo's 20 rows.
    for (int row = 1; row <= 21; ++row) {
        for (int column = vx::ColLabel; column <= vx::ColComment; ++column) {
            EXPECT_EQ(Cell(column, row), expected.Cell(column, row)) << row << "/" << column;
        }
    }
    EXPECT_EQ(W().Editing().CurrentRow(), 1);
    // Opening a file leaves the first row current and nothing to undo.
    EXPECT_FALSE(W().Undo().Stack()->canUndo());

    // A faulty program is neither saved nor exported.
    W().Grid().SetCell(vx::ColFunction, 3, "");
    for (QAction* command : {W().cm_save, W().cm_export}) {
        const ModalSeen refusal = WhileAnswering(Accept, [&] { command->trigger(); });
        EXPECT_EQ(refusal.title, "UWAGA!");
        EXPECT_EQ(refusal.text,
                  "Błąd w programie|uniemożliwia|zapis na dysku|Wiersz 3: brak nazwy funkcji");
    }
}

// A file that cannot be written is said to be so, and a file already there keeps its
// contents.
TEST_F(EditingWindow, FailedSaveSaysSoAndKeepsTheOldFile) {
    PutDemoProgram();
    struct Case {
        std::string what;
        QAction* command;
        fs::path file;
    };
    std::vector<Case> cases = {
        // No one may create files here, not even the superuser.
        {"save into /proc/sys", W().cm_save, "/proc/sys/demo.VXp"},
        {"export into /proc/sys", W().cm_export, "/proc/sys/demo.txt"},
    };
    const fs::path locked = work_.path() / "locked";
    fs::create_directory(locked);
    vx::test::WriteFileBytes(locked / "old.VXp", "old program\r\n");
    vx::test::WriteFileBytes(locked / "old.txt", "old listing\r\n");
    // The old files are written before the folder is made read-only for its owner.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // The superuser writes into a read-only folder all the same.
    if (!std::ofstream(locked / "probe")) {
        cases.push_back(
            {"save over a file of a read-only folder", W().cm_save, locked / "old.VXp"});
        cases.push_back(
            {"export over a file of a read-only folder", W().cm_export, locked / "old.txt"});
    }
    for (const Case& c : cases) {
        const bool old = fs::exists(c.file);
        const std::string before = old ? vx::test::ReadFileBytes(c.file) : "";
        // The answers follow the order the windows come in: the file dialog, the replace question
        // only when the file exists, then the error message. ChooseFileLater lets the replace
        // question be answered while the file dialog is accepting.
        std::vector<std::function<void(QWidget*)>> answers = {ChooseFileLater(c.file)};
        if (old) {
            answers.push_back(AnswerReplace);
        }
        answers.push_back(Accept);
        const std::vector<ModalSeen> seen =
            WhileAnsweringAll(answers, [&] { c.command->trigger(); });
        // Exactly as many windows as answers must appear, so the last record is the error message.
        ASSERT_EQ(seen.size(), answers.size()) << c.what;
        EXPECT_EQ(seen.back().title, "UWAGA!") << c.what;
        EXPECT_EQ(seen.back().text.toStdString(), "Nie można zapisać pliku:\n" + c.file.string())
            << c.what;
        EXPECT_EQ(fs::exists(c.file), old) << c.what;
        if (old) {
            EXPECT_EQ(vx::test::ReadFileBytes(c.file), before) << c.what;
        }
        // Save is enabled again after the failure, as after a successful save.
        EXPECT_TRUE(W().ButSave->isEnabled()) << c.what;
    }
    // Full rights are given back so the temporary folder can be removed.
    fs::permissions(locked, fs::perms::owner_all);
}

// Qt's own texts of the file dialogs follow the program's language; the dialog is big
// enough and its columns wide enough to be read whole.
TEST_F(EditingWindow, FileDialogsSpeakTheProgramsLanguage) {
    struct Case {
        const char* language;
        bool languageFile; // the delivered file with its second language (English) chosen
        QString lookIn;
        QString cancel;
    };
    const Case cases[] = {
        {"Polish", false, "Szukaj w:", "Anuluj"},
        {"English", true, "Look in:", "Cancel"},
    };
    // A file with a long name, so the file list has an entry whose width the column checks below
    // can test.
    vx::test::WriteFileBytes(work_.path() / "a program with a rather long name.VXp", "");
    for (const Case& c : cases) {
        if (c.languageFile) {
            // The delivered language file is copied into the empty language folder with "Set=2"
            // inserted after the [Language] header line. The window is rebuilt afterwards.
            std::string file =
                vx::test::ReadFileBytes(vx::test::SourceDir() / "data" / "VXprog.VXl");
            const size_t section = file.find("[Language]");
            ASSERT_NE(section, std::string::npos);
            file.insert(file.find('\n', section) + 1, "Set=2\r\n");
            vx::test::WriteFileBytes(languages_.path() / "VXprog.VXl", file);
        }
        window_.reset();
        Open();
        WhileAnswering(
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                auto* lookIn = dialog->findChild<QLabel*>("lookInLabel");
                auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
                auto* list = dialog->findChild<QTreeView*>("treeView");
                ASSERT_TRUE(lookIn != nullptr && buttons != nullptr && list != nullptr);
                EXPECT_EQ(lookIn->text(), c.lookIn) << c.language;
                EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), c.cancel)
                    << c.language;
                EXPECT_TRUE(list->isVisible()) << c.language;
                EXPECT_TRUE(W().screen()->availableGeometry().contains(dialog->frameGeometry()))
                    << c.language;
                // The folder is read in the background: its program is listed in a while.
                EXPECT_TRUE(WaitFor([&] {
                    return list->model()->rowCount(list->rootIndex()) >= 1;
                })) << c.language;
                Settle();
                QHeaderView* header = list->header();
                // For each shown column the width must be at least both the header's size hint and
                // the widest entry's, so neither title nor name is cut.
                for (int column = 0; column < header->count(); ++column) {
                    if (header->isSectionHidden(column)) {
                        continue;
                    }
                    const std::string title = header->model()
                                                  ->headerData(column, Qt::Horizontal)
                                                  .toString()
                                                  .toStdString();
                    EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
                        << c.language << ": the title of " << title << " is cut";
                    EXPECT_GE(header->sectionSize(column),
                              static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column))
                        << c.language << ": the texts of " << title << " are cut";
                }
                // The dialog is closed without opening anything.
                dialog->reject();
            },
            [&] { W().cm_open->trigger(); });
    }
}

// A saved program has no unsaved changes: a read from the module may replace it unasked.
TEST_F(EditingWindow, SavingMarksTheProgramSaved) {
    PutDemoProgram();
    Click(2, vx::ColComment);
    Type("nowy komentarz");
    Key(Qt::Key_Return);
    ASSERT_EQ(Cell(vx::ColComment, 2), "nowy komentarz");
    // The typed comment leaves unsaved changes; after the save the undo stack is marked clean.
    ASSERT_FALSE(W().Undo().Stack()->isClean());
    WhileAnswering(ChooseFile(work_.path() / "saved.VXp"), [&] { W().ButSave->trigger(); });
    ASSERT_TRUE(fs::exists(work_.path() / "saved.VXp"));
    EXPECT_TRUE(W().Undo().Stack()->isClean());
}

TEST_F(EditingWindow, ExportWritesTheListing) {
    PutDemoProgram();
    const fs::path file = work_.path() / "demo";
    QString filter;
    // The name is given without extension; the listing is written with ".txt" added, the extension
    // of the filter shown.
    WhileAnswering(ChooseFile(file, nullptr, &filter), [&] { W().cm_export->trigger(); });
    EXPECT_EQ(filter, "Pliki tekstowe (*.txt)");
    const fs::path written = work_.path() / "demo.txt";
    ASSERT_TRUE(fs::exists(written));
    const std::string text = vx::test::ReadFileBytes(written);
    // The listing starts with its column titles. One line holds row 5 with its condition and the
    // jump function, at fixed widths.
    EXPECT_EQ(text.rfind("     etykieta     jeżeli", 0), 0u) << text;
    EXPECT_NE(text.find("   5 " + std::string(11, ' ') + "  M0" + std::string(8, ' ') +
                        "skok do etykiety"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Koniec"), std::string::npos);
    // TextName holds the written path, with the added extension.
    EXPECT_EQ(W().TextName, written.string());
}

TEST_F(EditingWindow, LevelTwoCannotEdit) {
    // The level is raised before the window is built. At level 2 typing opens no editor, the cell
    // keeps its text, the in-cell list does not open, and the digit buttons and the Functions box
    // are disabled.
    window_.reset();
    vx::LogMapp()->Level = 2;
    Open();
    PutDemoProgram();
    Click(2, vx::ColComment);
    Type("abc");
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Cell(vx::ColComment, 2), "załącz wyjście");
    DoubleClick(1, vx::ColCondition);
    EXPECT_FALSE(W().InCellList->isVisible());
    EXPECT_FALSE(W().DgtDigit[1]->isEnabled());
    EXPECT_FALSE(W().Functions->isEnabled());
}

} // namespace
