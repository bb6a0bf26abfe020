/*
 * Lists the known modules in a table and stores the one the user picks. Row 0 holds the translated
 * two-line headers, since the real headers are hidden, and rows 1 to 254 hold the modules. On each
 * show it reads the local-port setting, reloads the texts, gathers the modules again from the
 * program's path and puts the cursor on the module stored as selected. OK writes that row's name,
 * address and password, with the local flag, through StoreSelection. Column widths follow the
 * viewport on every fill and resize.
 */
#include "editor/operations/psel.h"

#include "common/services/language.h"
#include "common/services/settings.h"
#include "editor/operations/selection.h"
#include "editor/window/dialog_setup.h"
#include "editor/window/lang_tables.h"
#include "editor/window/text_convert.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>
#include <cstdio>

namespace {

// HDR_c0 and HDR_c1 are the top and bottom lines of the header cell in column c; the empty pair
// for column 0 leaves only the line break between them.
constexpr auto kSelTexts = std::to_array<vx::LangDefault>({
    {"CAPTIN", "VX selekcja modułu"},
    {"LOCAL_", "Lokalny port RS-232"},
    {"OK____", "OK"},
    {"CANCEL", "Anuluj"},
    {"HDR_00", ""},
    {"HDR_01", ""},
    {"HDR_10", "Typ"},
    {"HDR_11", "modułu"},
    {"HDR_20", "Nazwa"},
    {"HDR_21", "modułu"},
    {"HDR_30", "Adres"},
    {"HDR_31", "IP"},
    {"HDR_40", "-"},
    {"HDR_41", "-"},
});

// Cut to a number of characters, never inside one.
std::string Cut(const QString& text, int characters) {
    // The limit counts QString units before the UTF-8 conversion, so the stored bytes can
    // outnumber the limit.
    return text.left(characters).toUtf8().toStdString();
}

} // namespace

TFrmPSel::TFrmPSel(QWidget* owner) : QDialog(owner) {
    setObjectName("FrmPSel");
    auto* layout = new QVBoxLayout(this);
    Moduly = new QTableWidget(kRows, kColumns, this);
    Moduly->setObjectName("Moduly");
    Moduly->horizontalHeader()->hide();
    Moduly->verticalHeader()->hide();
    Moduly->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Moduly->setSelectionBehavior(QAbstractItemView::SelectRows);
    Moduly->setSelectionMode(QAbstractItemView::SingleSelection);
    Moduly->setRowHeight(0, 30);
    layout->addWidget(Moduly);
    Local = new QCheckBox(this);
    Local->setObjectName("Local");
    layout->addWidget(Local);
    auto* buttons = new QHBoxLayout;
    OkButton = new QPushButton(this);
    OkButton->setObjectName("OkButton");
    OkButton->setDefault(true);
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName("CancelButton");
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, &TFrmPSel::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 360);
}

TFrmPSel::~TFrmPSel() = default;

void TFrmPSel::showEvent(QShowEvent* event) {
    vx::MoveToStoredPlace(*this, "Sel_X", "Sel_Y");
    // Any close other than OK leaves Rejected as the result.
    setResult(QDialog::Rejected);
    // A missing LocalRS key reads as 1, so the box starts ticked.
    Local->setChecked(GET_INT_KEY("Settings", "LocalRS", 1) == 1);
    SetLanguage();
    FillList();
    const std::string selected = vx::ReadSelection().name;
    // With no match the cursor lands on the first empty row: with 3 modules and no match that is
    // row 4, while a match on the second module gives row 2. The min keeps the row inside the
    // table, at most row 254.
    int row = static_cast<int>(modules_.size()) + 1;
    for (size_t i = 0; i < modules_.size(); ++i) {
        if (modules_[i].name == selected) {
            row = static_cast<int>(i) + 1;
            break;
        }
    }
    Moduly->setCurrentCell(std::min(row, kRows - 1), 2);
    QDialog::showEvent(event);
}

void TFrmPSel::SetLanguage() {
    vx::LangSection texts("VXprog_sel", kSelTexts);
    TLangFont font;
    texts.Load(vx::kEditorLanguageFile, &font);
    vx::ApplyLangFont(*this, font);
    setWindowTitle(vx::ToQString(texts.Text("CAPTIN")));
    Local->setText(vx::ToQString(texts.Text("LOCAL_")));
    OkButton->setText(vx::ToQString(texts.Text("OK____")));
    CancelButton->setText(vx::ToQString(texts.Text("CANCEL")));
    // Only columns 0 to 4 get a header cell; row 0 is an ordinary data row used as the header.
    for (int c = 0; c <= 4; ++c) {
        char top[8];
        char bottom[8];
        std::snprintf(top, sizeof top, "HDR_%d0", c);
        std::snprintf(bottom, sizeof bottom, "HDR_%d1", c);
        auto* item =
            new QTableWidgetItem(vx::ToQString(texts.Text(top) + "\n" + texts.Text(bottom)));
        item->setTextAlignment(Qt::AlignCenter);
        Moduly->setItem(0, c, item);
    }
}

void TFrmPSel::FillList() {
    char path[256] = {};
    GetProgramPath(path);
    modules_ = vx::GatherModules(path);
    // Every data cell gets an item before any module is written, so item(row, c) here and in
    // OkButtonClick finds one. Column 0 shows the row number right-aligned in three places, e.g. "
    // 7".
    for (int row = 1; row < kRows; ++row) {
        char number[8];
        std::snprintf(number, sizeof number, "%3d", row);
        Moduly->setItem(row, 0, new QTableWidgetItem(number));
        for (int c = 1; c < kColumns; ++c) {
            Moduly->setItem(row, c, new QTableWidgetItem);
        }
    }
    // Module i goes to row i+1, below the header row.
    for (size_t i = 0; i < modules_.size(); ++i) {
        const vx::ModuleEntry& module = modules_[i];
        const int row = static_cast<int>(i) + 1;
        Moduly->item(row, 1)->setText(vx::ToQString(module.type));
        Moduly->item(row, 2)->setText(vx::ToQString(module.name));
        Moduly->item(row, 3)->setText(vx::ToQString(module.ip));
        Moduly->item(row, 4)->setText(vx::ToQString(module.password));
        Moduly->item(row, 5)->setText(vx::ToQString(module.key));
    }
    ApplyColumnWidths();
}

void TFrmPSel::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ApplyColumnWidths();
}

void TFrmPSel::ApplyColumnWidths() {
    const int client = Moduly->viewport()->width();
    // With a 600-pixel viewport, w is 160: columns 1 to 3 take 80, 320 and 160, 560 in all. Column
    // 0 gets 600 - 560 - 4 = 36 when the grid is drawn.
    const int w = client * 4 / 15;
    const int line = Moduly->showGrid() ? 1 : 0;
    Moduly->setColumnWidth(0, std::max(0, client - w * 7 / 2 - 4 * line));
    Moduly->setColumnWidth(1, w / 2);
    Moduly->setColumnWidth(2, 2 * w);
    Moduly->setColumnWidth(3, w);
    // Columns 4 to 6 stay hidden even though FillList fills 4 and 5.
    for (int c = 4; c < kColumns; ++c) {
        Moduly->setColumnHidden(c, true);
    }
}

void TFrmPSel::OkButtonClick() {
    // A current row of -1 (none) or 0 (the header row) falls back to row 1.
    const int row = std::max(Moduly->currentRow(), 1);
    const auto text = [&](int column) {
        const QTableWidgetItem* item = Moduly->item(row, column);
        return item == nullptr ? QString() : item->text();
    };
    vx::ModuleSelection selection;
    // Each field is cut to its own limit before storing: 255 for the name, 16 for the address, 32
    // for the password.
    selection.name = Cut(text(2), 255);
    selection.ip = Cut(text(3), 16);
    selection.password = Cut(text(4), 32);
    selection.localRs = Local->isChecked();
    vx::StoreSelection(selection);
    accept();
}

void TFrmPSel::done(int result) {
    // Stores the place for either result, so the next show opens where this one closed.
    vx::StorePlace(*this, "Sel_X", "Sel_Y");
    QDialog::done(result);
}
