// Renders the editing of a program offscreen into four PNG files: the program with the
// jump being written, the save dialog, the search in the reopened program and the text
// export.
//   editing_screenshots OUTPUT_FOLDER
// Run it in a folder holding Function.VXf and Var.VXv, with VX_HOME set to a scratch folder.

#include "editor/model/program_file.h"
#include "editor/window/find.h"
#include "editor/window/grid_editing.h"
#include "editor/window/pmain.h"
#include "editor/window/program_view.h"
#include "tests/editor/window/editing/demo_program.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

void Settle() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
    }
}

// The window with another top-level window drawn over it where it stands.
QPixmap Composite(QWidget& window, const QPixmap& over, const QPoint& globalPos) {
    QPixmap base = window.grab();
    QPainter painter(&base);
    const QPoint at = globalPos - window.pos();
    painter.drawPixmap(at, over);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawRect(QRect(at, over.size()).adjusted(0, 0, -1, -1));
    return base;
}

// Types a file name into a file dialog (its folder is the working folder) and accepts it,
// optionally grabbing the dialog first.
void ChooseFile(QWidget* modal, const QString& name, QPixmap* grab = nullptr) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    dialog->setDirectory(QDir::currentPath());
    Settle();
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText(name);
    Settle();
    if (grab != nullptr) {
        *grab = dialog->grab();
    }
    static_cast<QDialog*>(dialog)->accept();
}

// Runs `command`; the modal dialog it opens is handed to `handle` once it is shown.
void WithDialog(const std::function<void(QWidget*)>& handle, const std::function<void()>& command) {
    QTimer poll;
    poll.setInterval(20);
    bool done = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && !done) {
            done = true;
            poll.stop(); // the handler lets events run: no second call meanwhile
            handle(modal);
        }
    });
    poll.start();
    command();
    poll.stop();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::getenv("VX_HOME") == nullptr) {
        std::fprintf(stderr, "usage: VX_HOME=<scratch> %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]) + "/";
    TFrmPrg window;
    if (window.Refused()) {
        return 1;
    }
    window.show();
    window.resize(940, 540);
    Settle();

    // 1: the program written up to the jump back to Petla, its in-cell list open.
    vx::test::PutDemoProgram(window.Grid());
    for (int column = vx::ColLabel; column <= vx::ColComment; ++column) {
        if (column != vx::ColFunction && column != vx::ColCondition) {
            window.Grid().SetCell(column, 18, "");
        }
    }
    window.Editing().GridReplaced();
    window.Editing().CellMode(18, vx::ColParam1);
    window.Editing().OpenInCellList();
    Settle();
    QWidget* popup = window.InCellList->view()->window();
    bool ok = Composite(window, popup->grab(), popup->pos()).save(out + "editing-1-program.png");
    window.InCellList->hidePopup();
    emit window.InCellList->activated(window.InCellList->findText("Petla"));
    window.Grid().SetCell(vx::ColComment, 18, "następny krok");
    window.Editing().CellMode(20, vx::ColComment);
    Settle();

    // 2: saving through the file dialog.
    QPixmap saveDialog;
    QPoint saveAt;
    WithDialog(
        [&](QWidget* modal) {
            saveAt = modal->pos();
            ChooseFile(modal, "licznik.VXp", &saveDialog);
        },
        [&] { window.cm_saveClick(); });
    ok = Composite(window, saveDialog, saveAt).save(out + "editing-2-saved.png") && ok;

    // 3: the program read back from the file, searched for "stan".
    vx::ClearProgram(window.Grid(), window.Labels());
    window.Editing().GridReplaced();
    WithDialog([&](QWidget* modal) { ChooseFile(modal, "licznik.VXp"); },
               [&] { window.cm_openClick(); });
    QPixmap findDialog;
    QPoint findAt;
    WithDialog(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<TFrmPFind*>(modal);
            dialog->Find->setText("stan");
            dialog->move(window.pos() + QPoint(window.width() - dialog->width() - 12, 60));
            Settle();
            findDialog = dialog->grab();
            findAt = dialog->pos();
            dialog->OkBtn->click();
        },
        [&] { window.cm_findClick(); });
    window.cm_aginClick();
    Settle();
    ok = Composite(window, findDialog, findAt).save(out + "editing-3-find.png") && ok;

    // 4: the text export, shown as it was written.
    const QString listing = QDir::currentPath() + "/licznik.txt";
    WithDialog([&](QWidget* modal) { ChooseFile(modal, "licznik.txt"); },
               [&] { window.cm_exportClick(); });
    QFile text(listing);
    if (!text.open(QIODevice::ReadOnly)) {
        return 1;
    }
    QPlainTextEdit view;
    QFont mono("Liberation Mono");
    mono.setPointSize(8);
    view.setFont(mono);
    view.setLineWrapMode(QPlainTextEdit::NoWrap);
    view.setPlainText(QString::fromUtf8(text.readAll()));
    view.resize(1080, 420);
    view.show();
    Settle();
    ok = view.grab().save(out + "editing-4-export.png") && ok;
    return ok ? 0 : 1;
}
