/*
 * Runs the program editor's main window from start-up to close. The constructor calls FormCreate,
 * which opens the shared user block and refuses to start for an access level outside 0..2. It then
 * attaches the channel blocks, builds the menus, toolbar, grid, right-hand controls and status
 * bar, and loads the function catalogue. The first show calls FormShow, which restores the
 * geometry, starts the poll timer and applies the language. One rule in UpdateCommandStates
 * enables commands, combining the pending list, the access level, the command lock and the module
 * state; module state arrives as posted messages handled in event, and closing waits, timer tick
 * by timer tick, until the channel is idle.
 */
#include "editor/window/pmain.h"

#include "editor/operations/selection.h"

#include "common/dialogs/choice.h"
#include "common/dialogs/info.h"
#include "common/dialogs/logo.h"
#include "common/platform/shared_name.h"
#include "common/platform/utf8.h"
#include "common/services/log.h"
#include "common/services/settings.h"
#include "editor/operations/module_commands.h"
#include "editor/window/dialog_setup.h"
#include "editor/window/drop_combo.h"
#include "editor/window/file_filter.h"
#include "editor/window/grid_editing.h"
#include "editor/window/main_status.h"
#include "editor/window/modifier_images.h"
#include "editor/window/program_table_model.h"
#include "editor/window/program_view.h"
#include "editor/window/qt_translations.h"
#include "editor/window/text_convert.h"
#include "editor/window/tool_icons.h"
#include "editor/window/window_placement.h"
#include "engine/attach.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

// Layout of the client area at the design size: the grid on the left, the modifier
// images, the Functions list and the button block on the right.
constexpr int kDesignClientHeight = 280;
constexpr int kMargin = 2;
constexpr int kButtonWidth = 33;
constexpr int kButtonHeight = 21;
constexpr int kButtonGap = 2;
// Four 33-pixel buttons with three 2-pixel gaps make the block 138 pixels wide.
constexpr int kBlockWidth = 4 * kButtonWidth + 3 * kButtonGap;
// The block sits against the right edge of the design width, inside the margin and 2 more pixels,
// and the grid fills the space to its left.
constexpr int kBlockLeft = TFrmPrg::kDesignWidth - kMargin - 2 - kBlockWidth;
constexpr int kBevelTop = 4;
constexpr int kBevelHeight = 29;
constexpr int kActSpacing = 26;
constexpr int kFunctionsTop = kBevelTop + kBevelHeight + 5;
// The Functions list starts 38 pixels down and the first button row 66 pixels down.
constexpr int kButtonsTop = kFunctionsTop + 28;
// The extra space between operator rows 0..2 and digit rows 3..6.
constexpr int kDigitsGap = 6;

struct ButtonSpec {
    const char* name;
    const char* caption;
    int tag; // catalogue index of an operator, the digit of a digit button
    int row; // 0..6
    int col; // 0..3
    bool digit;
};

// Operators fill rows 0..2 and the right column of rows 3..6, while the digits form a keypad with
// 0 under 2. For example, Dgt_div sits at row 3, col 3, and its top is 66 + 3 * 23 + 6 = 141.
constexpr ButtonSpec kButtons[] = {
    {"Dgt_and", "and", 0, 0, 0, false}, {"Dgt_or", "or", 1, 0, 1, false},
    {"Dgt_xor", "xor", 2, 0, 2, false}, {"Dgt_not", "not", 3, 0, 3, false},
    {"Dgt_gt", ">", 4, 1, 0, false},    {"Dgt_lw", "<", 5, 1, 1, false},
    {"Dgt_ge", ">=", 6, 1, 2, false},   {"Dgt_le", "<=", 7, 1, 3, false},
    {"Dgt_eq", "==", 8, 2, 0, false},   {"Dgt_neq", "!=", 9, 2, 1, false},
    {"Dgt_cpy", "=", 10, 2, 2, false},  {"Dgt_cpyB", "b=", 11, 2, 3, false},
    {"Dgt_7", "7", 7, 3, 0, true},      {"Dgt_8", "8", 8, 3, 1, true},
    {"Dgt_9", "9", 9, 3, 2, true},      {"Dgt_div", "/", 12, 3, 3, false},
    {"Dgt_4", "4", 4, 4, 0, true},      {"Dgt_5", "5", 5, 4, 1, true},
    {"Dgt_6", "6", 6, 4, 2, true},      {"Dgt_mul", "*", 13, 4, 3, false},
    {"Dgt_1", "1", 1, 5, 0, true},      {"Dgt_2", "2", 2, 5, 1, true},
    {"Dgt_3", "3", 3, 5, 2, true},      {"Dgt_sub", "-", 14, 5, 3, false},
    {"Dgt_0", "0", 0, 6, 1, true},      {"Dgt_add", "+", 15, 6, 3, false},
};

// Grid columns 0..8: the identifier of a header line.
std::string HeaderKey(int column, int line) {
    return "HDR_" + std::to_string(column) + std::to_string(line);
}

void LogWarnings(const vx::CatalogueLoadResult& result) {
    for (const std::string& warning : result.warnings) {
        // Each catalogue warning goes to the log, and none of them stops start-up.
        Log(0, warning.c_str());
    }
}

// Compares by address only.
template <typename Control> bool Contains(const std::vector<Control*>& list, const QObject* c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

// Actions and widgets are handled alike; any other kind of object is left unchanged.
void SetControlEnabled(QObject* control, bool enabled) {
    if (auto* action = qobject_cast<QAction*>(control)) {
        action->setEnabled(enabled);
    } else if (auto* widget = qobject_cast<QWidget*>(control)) {
        widget->setEnabled(enabled);
    }
}

} // namespace

TFrmPrg::TFrmPrg(QWidget* parent)
    : QMainWindow(parent), prgTexts_("VXprog_prg", vx::PrgDefaults()),
      errTexts_("VXprog_err", vx::ErrDefaults()), mnuTexts_("VXprog_mnu", vx::MnuDefaults()),
      btnTexts_("VXprog_btn", vx::BtnDefaults()), registration_(this) {
    setObjectName("TFrmPrg");
    FormCreate();
}

TFrmPrg::~TFrmPrg() {
    // The editing refers to the grid view and the undo steps: it goes first.
    delete editing_;
    editing_ = nullptr;
    if (Program != nullptr) {
        // model_ is destroyed with the window's members before QMainWindow's destructor deletes
        // the child view, so the view is detached here and never refers to a freed model.
        Program->setModel(nullptr);
    }
}

bool TFrmPrg::FormCreate() {
    INIT_KEY();
    Log(0, "TFrmPrg::FormCreate()", true);
    ExchangeBusy = false;
    StatusPending = false;
    engine_.Load();

    const vx::SharedBlock::Status userStatus = userBlock_.Acquire(
        vx::SharedName(LOG_MAPPING_NAME), LOG_SHMEM, vx::SharedBlock::Mode::Open, true);
    if (userStatus != vx::SharedBlock::Status::Opened) {
        QMessageBox::critical(nullptr, "Internal error!", "No user mapping");
        startFailure_ = StartFailure::NoUserBlock;
        engine_.Release();
        return false;
    }
    level_ = static_cast<const vx::UserRecord*>(userBlock_.Data())->Level;
    // Levels 0..2 are accepted. A higher level shows a message and a negative one fails without a
    // message; both set startFailure_ to Refused.
    if (level_ < 0 || level_ > 2) {
        if (level_ > 2) {
            // The language is not loaded yet: the built-in texts of NO_CON and NO_PRE.
            QMessageBox::critical(nullptr, "BRAK UPRAWNIEŃ", "Kontynuacja niemożliwa");
        }
        userBlock_.Close();
        engine_.Release();
        startFailure_ = StartFailure::Refused;
        return false;
    }
    for (int n = 0; n < TXRX_CHANNELS; ++n) {
        // A channel block that fails to open does not stop start-up; Channel later returns null
        // for it.
        channelBlocks_[static_cast<size_t>(n)].Acquire(vx::SharedName(vx::TxRxMappingName(n)),
                                                       TXRX_SHMEM, vx::SharedBlock::Mode::Open);
    }

    setFont([] {
        QFont font("Arial");
        font.setPointSize(8);
        return font;
    }());
    // The modifier pictures take the window's palette and must exist before the grid view and
    // BuildRightControls use them.
    images_ = std::make_unique<vx::ModifierImages>(palette());
    BuildMenus();
    BuildToolBar();
    auto* client = new QWidget(this);
    client->setObjectName("Client");
    setCentralWidget(client);
    Program = new vx::ProgramView(*images_, client);
    Program->setObjectName("Program");
    // The model uses the grid data and the function catalogue it is given, so those members are
    // created before it.
    model_ = std::make_unique<vx::ProgramTableModel>(grid_, catalogues_.functions);
    Program->setModel(model_.get());
    // The modifier columns exist in the model but are never shown as columns of the grid.
    for (int c = vx::ColCondModifier; c <= vx::ColParam2Modifier; ++c) {
        Program->setColumnHidden(c, true);
    }
    Program->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Program, &QWidget::customContextMenuRequested, this, &TFrmPrg::PopupMenu1Popup);
    BuildRightControls(client);
    SetUpEditing();
    MainStatus = new vx::MainStatus(this);
    MainStatus->setObjectName("MainStatus");
    setStatusBar(MainStatus);
    Timer = new QTimer(this);
    Timer->setInterval(kTimerInterval);
    connect(Timer, &QTimer::timeout, this, &TFrmPrg::TimerTimer);

    // The layout reference: the client area, the grid and the right-hand controls at the
    // design size; resizing keeps their distances to the right and bottom edges.
    reference_.clientWidth = kDesignWidth;
    reference_.clientHeight = kDesignClientHeight;
    // At the design size the grid spans from the left margin to the control block, less one margin
    // on each side.
    reference_.gridWidth = kBlockLeft - 2 * kMargin;
    reference_.gridHeight = kDesignClientHeight - 2 * kMargin;
    Program->setGeometry(kMargin, kMargin, reference_.gridWidth, reference_.gridHeight);
    // Each direct child other than the grid records its design-size left edge, and FormResize
    // shifts it by the client's change in width. This has to run after BuildRightControls so that
    // every right-hand control is listed.
    for (QWidget* control : client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control != Program) {
            reference_.rightLefts.emplace_back(control, control->x());
        }
    }
    // The filter routes the client area's resize events to FormResize.
    client->installEventFilter(this);
    acceptedSize_ = QSize(kDesignWidth, kDesignHeight);
    resize(acceptedSize_);
    Program->ApplyColumnWidths(6);
    editing_->CellMode(1, vx::ColLabel);

    catalogues_.functions.Reset();
    LogWarnings(catalogues_.functions.LoadFile("Function.VXf"));
    catalogues_.variables.Clear();
    ProgName = vx::ReadSettingText("Folders", "ProgName", "", 255);
    TextName = vx::ReadSettingText("Folders", "TextName", "", 255);

    // The channel and module fields are set here so that the first UpdateCommandStates sees a
    // closed channel and a disconnected module.
    ChannelOpen = false;
    ExchangeBusy = false;
    StatusPending = false;
    StatusBudget = 0;
    LinkStarted = false;
    ModuleState = 2;
    ProgramRowCount = -1;
    new vx::ModuleCommands(*this);
    UpdateCommandStates();
    return true;
}

void TFrmPrg::BuildMenus() {
    // Every item starts without text, and SetLanguage sets the captions later. A pending item goes
    // on pending_, which keeps it disabled in UpdateCommandStates.
    auto item = [this](QMenu* menu, QAction*& action, const char* name, bool pending) {
        action = menu->addAction(QString());
        action->setObjectName(name);
        if (pending) {
            pending_.push_back(action);
        }
        return action;
    };
    cm_file = menuBar()->addMenu(QString());
    cm_file->setObjectName("cm_file");
    item(cm_file, cm_new, "cm_new", false);
    item(cm_file, cm_open, "cm_open", false);
    item(cm_file, cm_save, "cm_save", false);
    cm_file->addSeparator();
    item(cm_file, cm_export, "cm_export", false);
    cm_file->addSeparator();
    item(cm_file, cm_close, "cm_close", false)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    connect(cm_close, &QAction::triggered, this, &TFrmPrg::cm_closeClick);

    cm_edit = menuBar()->addMenu(QString());
    cm_edit->setObjectName("cm_edit");
    item(cm_edit, cm_find, "cm_find", false)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Replace is both pending and hidden, so neither the menu nor Ctrl+H reaches it.
    item(cm_edit, cm_repl, "cm_repl", true)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    cm_repl->setVisible(false);
    cm_edit->addSeparator();
    item(cm_edit, cm_agin, "cm_agin", false)->setShortcut(QKeySequence(Qt::Key_F3));

    cm_device = menuBar()->addMenu(QString());
    cm_device->setObjectName("cm_device");
    item(cm_device, cm_select, "cm_select", false);
    cm_device->addSeparator();
    item(cm_device, cm_read, "cm_read", false);
    item(cm_device, cm_write, "cm_write", false);
    item(cm_device, cm_writeb, "cm_writeb", false);
    cm_device->addSeparator();
    item(cm_device, cm_connect, "cm_connect", false);
    item(cm_device, cm_run, "cm_run", false);
    item(cm_device, cm_del, "cm_del", false);

    cm_help = menuBar()->addMenu(QString());
    cm_help->setObjectName("cm_help");
    item(cm_help, cm_view, "cm_view", false);
    cm_help->addSeparator();
    item(cm_help, cm_setup, "cm_setup", false);
    cm_help->addSeparator();
    item(cm_help, cm_about, "cm_about", false);
    connect(cm_about, &QAction::triggered, this, &TFrmPrg::cm_aboutClick);
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // F1 opens the Help menu just below its title in the menu bar.
    connect(helpKey, &QShortcut::activated, this, [this] {
        cm_help->popup(
            menuBar()->mapToGlobal(menuBar()->actionGeometry(cm_help->menuAction()).bottomLeft()));
    });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    item(PopupMenu1, cm_copy, "cm_copy", false);
    item(PopupMenu1, cm_cut, "cm_cut", false);
    item(PopupMenu1, cm_paste, "cm_paste", false);
    item(PopupMenu1, cm_delete, "cm_delete", false);

    // This assignment replaces lockable_, so BuildMenus must run before BuildToolBar, which
    // appends the toolbar buttons to the same list.
    lockable_ = {cm_new,   cm_open,   cm_save,    cm_select, cm_read,
                 cm_write, cm_writeb, cm_connect, cm_setup,  cm_about};
}

void TFrmPrg::BuildToolBar() {
    ToolBar = addToolBar(QString());
    ToolBar->setObjectName("ToolBar");
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setIconSize(QSize(16, 16));
    // With the toolbar's own toggle hidden and the window's context menu turned off, the user has
    // no way to hide the toolbar.
    ToolBar->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    auto button = [this](QAction*& action, const char* name, vx::ToolIcon icon, bool pending) {
        action = ToolBar->addAction(vx::ToolButtonIcon(icon), QString());
        action->setObjectName(name);
        ToolBar->widgetForAction(action)->setFixedWidth(25);
        if (pending) {
            pending_.push_back(action);
        }
    };
    button(ButNew, "ButNew", vx::ToolIcon::New, false);
    button(ButOpen, "ButOpen", vx::ToolIcon::Open, false);
    button(ButSave, "ButSave", vx::ToolIcon::Save, false);
    ToolBar->addSeparator();
    button(ButSelect, "ButSelect", vx::ToolIcon::Select, false);
    button(ButCon, "ButCon", vx::ToolIcon::Connect, false);
    button(ButRx, "ButRx", vx::ToolIcon::Read, false);
    button(ButTx, "ButTx", vx::ToolIcon::Write, false);
    button(ButTx_b, "ButTx_b", vx::ToolIcon::WriteLocked, false);
    ToolBar->addSeparator();
    button(ButView, "ButView", vx::ToolIcon::View, false);
    button(ButCfg, "ButCfg", vx::ToolIcon::Config, false);
    ToolBar->addSeparator();
    button(ButClose, "ButClose", vx::ToolIcon::Close, false);
    connect(ButClose, &QAction::triggered, this, &TFrmPrg::cm_closeClick);
    for (QAction* action :
         {ButNew, ButOpen, ButSave, ButSelect, ButCon, ButRx, ButTx, ButTx_b, ButCfg}) {
        lockable_.push_back(action);
    }
}

void TFrmPrg::BuildRightControls(QWidget* client) {
    Bevel1 = new QFrame(client);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(kBlockLeft, kBevelTop, kBlockWidth, kBevelHeight);
    // Five 19-pixel pictures 26 pixels apart take 4 * 26 + 19 = 123 pixels; centred in the
    // 138-pixel block, the first one starts 7 pixels in.
    const int actLeft =
        kBlockLeft + (kBlockWidth - (4 * kActSpacing + vx::ModifierImages::kImageSize)) / 2;
    for (int g = 0; g < vx::ModifierImages::kGroups; ++g) {
        QLabel* act = new QLabel(client);
        act->setObjectName(QString("Act%1").arg(g));
        act->setGeometry(actLeft + g * kActSpacing, kBevelTop + 5, vx::ModifierImages::kImageSize,
                         vx::ModifierImages::kImageSize);
        // Each picture starts disabled and shows the disabled image of its group.
        act->setPixmap(images_->Image(g, vx::ModifierImages::Disabled));
        act->setEnabled(false);
        Act[static_cast<size_t>(g)] = act;
    }
    Functions = new vx::DropComboBox(client);
    Functions->setObjectName("Functions");
    Functions->setMaxVisibleItems(16);
    Functions->setGeometry(kBlockLeft, kFunctionsTop, kBlockWidth, 22);

    QPalette purple = palette();
    purple.setColor(QPalette::ButtonText, QColor(0x80, 0x00, 0x80));
    for (const ButtonSpec& spec : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(spec.caption), client);
        button->setObjectName(spec.name);
        // Rows are 23 pixels apart, and rows 3 and below drop by kDigitsGap to separate the digits
        // from the operators above them.
        const int top = kButtonsTop + spec.row * (kButtonHeight + kButtonGap) +
                        (spec.row >= 3 ? kDigitsGap : 0);
        button->setGeometry(kBlockLeft + spec.col * (kButtonWidth + kButtonGap), top, kButtonWidth,
                            kButtonHeight);
        // The buttons never take keyboard focus, so clicking one leaves the focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        if (spec.digit) {
            DgtDigit[static_cast<size_t>(spec.tag)] = button;
        } else {
            DgtOperator[static_cast<size_t>(spec.tag)] = button;
            // Operator tags 12..15 are the / * - + buttons, which are shown with purple text.
            if (spec.tag >= 12) {
                button->setPalette(purple);
            }
        }
    }
}

void TFrmPrg::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // FormShow runs once, on the first show, and never while Refused() reports true.
    if (!shown_ && !Refused()) {
        shown_ = true;
        FormShow();
    }
}

void TFrmPrg::FormShow() {
    // The variable catalogue is loaded here, while the function catalogue was already loaded in
    // FormCreate.
    LogWarnings(catalogues_.variables.LoadFile("Var.VXv"));
    // The in-cell list is created only once; later calls skip this step.
    if (InCellList == nullptr) {
        InCellList = new vx::DropComboBox(this);
        InCellList->setObjectName("InCellList");
        InCellList->setMaxVisibleItems(32);
        InCellList->hide();
        editing_->SetInCellList(InCellList);
    }
    MainStatus->SetPicture(vx::TransparentCopy(vx::StatusBarPicture()));
    Timer->start();
    // Seeds the C random generator that std::rand uses.
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    const int x = GET_INT_KEY("Windows", "Prg_X", 10);
    const int y = GET_INT_KEY("Windows", "Prg_Y", 10);
    const int h = GET_INT_KEY("Windows", "Prg_H", 354);
    const int w = GET_INT_KEY("Windows", "Prg_W", 640);
    // The stored values stay as they are; the window shows no smaller than the resize
    // rules allow and where the user can reach it.
    acceptedSize_ = QSize(w, h).expandedTo(QSize(kMinWidth, kMinHeight));
    resize(acceptedSize_);
    // The frame geometry includes the window's frame, so the reachable position takes the whole
    // window into account.
    move(vx::ReachablePosition(*this, QPoint(x, y), frameGeometry().size()));

    ShowSelectedModule();
    ApplyAccessLevel();
    editing_->CellMode(1, vx::ColLabel);
    editing_->RefreshControls();
    // LocalRS 1 selects channel 0, and any other value selects channel 1.
    ChannelIndex = GET_INT_KEY("Settings", "LocalRS", 1) == 1 ? 0 : 1;
    SocketUdp = GET_INT_KEY("Settings", "SocketUDP", 0) != 0;
    // The language is applied last, once every control it captions exists.
    SetLanguage();
}

void TFrmPrg::SetLanguage() {
    TLangFont font;
    for (vx::LangSection* section : {&prgTexts_, &errTexts_, &mnuTexts_, &btnTexts_}) {
        // All four sections fill one font record, and ApplyLangFont then applies whatever the file
        // put into it.
        section->Load(vx::kEditorLanguageFile, &font);
    }
    modelTexts_.Load(vx::kEditorLanguageFile, nullptr);
    vx::ApplyLangFont(*this, font);

    // Function names, constant words and the Functions list of the catalogue.
    modelTexts_.ApplyTo(catalogues_);
    // The model is told after the catalogue's names change, so the grid shows the new texts.
    model_->CatalogueChanged();

    // The standard dialogs and buttons speak the window's language.
    vx::UseQtTranslations(Text("QT_LNG"));
    setWindowTitle(vx::ToQString(Text("CAPTIN")));
    for (int c = 0; c < vx::TwoLineHeader::kColumns; ++c) {
        // Each grid column takes two header lines, from keys such as HDR_30 and HDR_31 for column
        // 3.
        Program->Header()->SetTexts(c, vx::ToQString(Text(HeaderKey(c, 0))),
                                    vx::ToQString(Text(HeaderKey(c, 1))));
    }
    const std::pair<QAction*, const char*> captions[] = {
        {cm_copy, "CM_CPY"},
        {cm_cut, "CM_CUT"},
        {cm_paste, "CM_PST"},
        {cm_delete, "CM_DLT"},
        {cm_file->menuAction(), "CM_FIL"},
        {cm_new, "CM_NEW"},
        {cm_open, "CM_OPN"},
        {cm_save, "CM_SAV"},
        {cm_export, "CM_EXP"},
        {cm_close, "CM_CLO"},
        {cm_edit->menuAction(), "CM_EDT"},
        {cm_find, "CM_FND"},
        {cm_repl, "CM_RPL"},
        {cm_agin, "CM_AGN"},
        {cm_device->menuAction(), "CM_MOD"},
        {cm_select, "CM_SEL"},
        {cm_read, "CM_RD_"},
        {cm_write, "CM_WR_"},
        {cm_writeb, "CM_WR_b"},
        {cm_connect, "CM_CN1"},
        {cm_run, "CM_RN1"},
        {cm_del, "CM_DEL"},
        {cm_help->menuAction(), "CM_HLP"},
        {cm_view, "CM_VIE"},
        {cm_setup, "CM_SET"},
        {cm_about, "CM_ABO"},
        {cm_undo, "CM_UND"},
        {cm_redo, "CM_RED"},
    };
    for (const auto& [action, key] : captions) {
        // An action whose key appears in no section gets whatever modelTexts_.Get returns for that
        // key.
        action->setText(vx::ToQString(Text(key)));
    }
    const std::pair<QAction*, const char*> hints[] = {
        {ButNew, "BT_NEW"},  {ButOpen, "BT_OPN"}, {ButSave, "BT_SAV"},  {ButSelect, "BT_SEL"},
        {ButCon, "BT_CN1"},  {ButRx, "BT_RX_"},   {ButTx, "BT_TX_"},    {ButTx_b, "BT_TX_b"},
        {ButView, "BT_VIE"}, {ButCfg, "BT_CFG"},  {ButClose, "BT_CLO"},
    };
    for (const auto& [action, key] : hints) {
        action->setToolTip(vx::ToQString(Text(key)));
    }
    // The filter is built as pairs of a description and a pattern separated by |, with the text
    // files and *.txt first and all files last.
    fileFilter_ =
        vx::DialogFilter(Text("F_TXT_") + "|*.txt|" + Text("F_VXV_") + "|*.VXv|" + Text("F_VXF_") +
                         "|*.VXf|" + Text("F_VXP_") + "|*.VXp|" + Text("F_ALL_") + "|*.*");
    // The Functions list is rebuilt from the catalogue after ApplyTo has set its names in the
    // current language.
    Functions->clear();
    for (const std::string& name : catalogues_.functions.FunctionsList()) {
        Functions->addItem(vx::ToQString(name));
    }
    ShowSelectedModule();
    // Posting zeros shows the disconnected state: the message reaches StatusMessage with answered
    // 0, so the lamp turns grey and the state panel shows STS_03.
    vx::PostMessage(Handle(), kStatusMessage, 0, 0);
}

std::string TFrmPrg::Text(std::string_view key) const {
    // Sections are searched in the order prg, err, mnu, btn. A key found in two sections returns
    // the first one, and only a key found in none reaches modelTexts_.
    for (const vx::LangSection* section : {&prgTexts_, &errTexts_, &mnuTexts_, &btnTexts_}) {
        std::string text;
        if (section->Find(key, text)) {
            return text;
        }
    }
    return modelTexts_.Get(key);
}

void TFrmPrg::ShowSelectedModule() {
    const std::string name = vx::ReadCodedSetting("Settings", "SelName", 255 * 4);
    // For a local serial link the panel shows the module name, then the LOC_RS text and the port
    // number; otherwise it shows the name and the IP address, each preceded by two spaces.
    if (GET_INT_KEY("Settings", "LocalRS", 1) == 1) {
        // The password is read in both branches, so SelPass always follows the current selection.
        SelPass = vx::ReadCodedSetting("Settings", "SelPass", 32 * 4);
        const int port = GET_INT_KEY("Settings", "RS_Com", 1);
        MainStatus->SetModuleText(vx::ToQString(name + Text("LOC_RS") + std::to_string(port)));
    } else {
        const std::string ip = vx::ReadCodedSetting("Settings", "SelIP", 16 * 4);
        SelPass = vx::ReadCodedSetting("Settings", "SelPass", 32 * 4);
        MainStatus->SetModuleText(vx::ToQString("  " + name + "  " + ip));
    }
}

bool TFrmPrg::AccessAllows(const QObject* control) const {
    // Level 1 loses the configuration commands. Level 2 also loses new, save, the Functions list
    // and every operator and digit button, while level 0 keeps everything.
    if (level_ >= 1 && (control == ButCfg || control == cm_setup)) {
        return false;
    }
    if (level_ >= 2) {
        if (control == ButNew || control == ButSave || control == cm_new || control == cm_save ||
            control == Functions ||
            std::find(DgtOperator.begin(), DgtOperator.end(), control) != DgtOperator.end() ||
            std::find(DgtDigit.begin(), DgtDigit.end(), control) != DgtDigit.end()) {
            return false;
        }
    }
    return true;
}

void TFrmPrg::ApplyAccessLevel() {
    if (level_ >= 1) {
        // At level 1 or higher, the configuration commands are hidden as well as disabled.
        ButCfg->setVisible(false);
        cm_setup->setVisible(false);
    }
    UpdateCommandStates();
}

void TFrmPrg::UpdateCommandStates() {
    // The list joins the pending, lockable and always-governed controls; a control that appears in
    // two lists is simply set twice to the same result.
    std::vector<QObject*> controls(pending_.begin(), pending_.end());
    controls.insert(controls.end(), lockable_.begin(), lockable_.end());
    for (QObject* control : {static_cast<QObject*>(cm_close), static_cast<QObject*>(ButClose),
                             static_cast<QObject*>(cm_about), static_cast<QObject*>(cm_export),
                             static_cast<QObject*>(cm_find), static_cast<QObject*>(cm_agin),
                             static_cast<QObject*>(cm_copy), static_cast<QObject*>(cm_cut),
                             static_cast<QObject*>(cm_paste), static_cast<QObject*>(cm_delete),
                             static_cast<QObject*>(Functions), static_cast<QObject*>(cm_run),
                             static_cast<QObject*>(cm_del), static_cast<QObject*>(cm_view),
                             static_cast<QObject*>(ButView)}) {
        controls.push_back(control);
    }
    controls.insert(controls.end(), DgtOperator.begin(), DgtOperator.end());
    for (QObject* control : controls) {
        // A control is enabled only when it is not pending, the access level allows it, the
        // command lock does not cover it and the module state permits it.
        const bool enabled = !Contains(pending_, control) && AccessAllows(control) &&
                             !(commandLock_ && Contains(lockable_, control)) &&
                             ModuleCommandAllowed(control);
        SetControlEnabled(control, enabled);
    }
    // The digit buttons follow the current cell as well.
    for (int digit = 0; digit < static_cast<int>(DgtDigit.size()); ++digit) {
        // Digits skip the pending, lock and module tests and follow editing_->DigitAllowed
        // instead; without an editing object they stay disabled.
        DgtDigit[static_cast<size_t>(digit)]->setEnabled(
            AccessAllows(DgtDigit[static_cast<size_t>(digit)]) && editing_ != nullptr &&
            editing_->DigitAllowed(digit));
    }
}

bool TFrmPrg::ModuleCommandAllowed(const QObject* control) const {
    if (control == cm_run || control == cm_del) {
        // Run and delete need a module that answered, because state 2 means disconnected or
        // unknown.
        return ModuleState != 2;
    }
    if (control == cm_view || control == ButView) {
        // The transmission view needs an open channel.
        return ChannelOpen;
    }
    return true;
}

void TFrmPrg::TakeCommandLock() {
    // While the lock is held, every control on lockable_ is disabled; releasing it re-enables the
    // controls that the other tests allow.
    commandLock_ = true;
    UpdateCommandStates();
}

void TFrmPrg::ReleaseCommandLock() {
    commandLock_ = false;
    UpdateCommandStates();
}

void TFrmPrg::TraceLog(const char* text) const {
    if (trace_) {
        // Written only while trace_ is set, under the window's handle.
        Log(static_cast<int16_t>(Handle()), text, false);
    }
}

bool TFrmPrg::CanResize(int width, int height) {
    return width >= kMinWidth && height >= kMinHeight;
}

void TFrmPrg::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const QSize size = event->size();
    // Returning early on the accepted size also ends the cycle when the queued resize below
    // restores that size.
    if (size == acceptedSize_ || Refused()) {
        return;
    }
    if (!CanResize(size.width(), size.height())) {
        // Refused: back to the last accepted size.
        MainStatus->update();
        // The restore is queued so that it runs after the current resize event finishes, not
        // inside it.
        QTimer::singleShot(0, this, [this] { resize(acceptedSize_); });
        return;
    }
    acceptedSize_ = size;
}

bool TFrmPrg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        FormResize();
    }
    // The event always goes on to the base class, because the filter only watches.
    return QMainWindow::eventFilter(watched, event);
}

void TFrmPrg::FormResize() {
    const QWidget* client = centralWidget();
    const int cw = client->width();
    const int ch = client->height();
    // The grid and the right-hand controls keep their design distances to the right and bottom
    // edges. With a client 100 pixels wider than the design, the grid grows 100 pixels, each
    // control moves 100 pixels right, and the module panel widens from 265 to 365.
    Program->setGeometry(kMargin, kMargin, cw + reference_.gridWidth - reference_.clientWidth,
                         ch + reference_.gridHeight - reference_.clientHeight);
    for (const auto& [control, left] : reference_.rightLefts) {
        control->move(cw + left - reference_.clientWidth, control->y());
    }
    MainStatus->SetModuleWidth(cw - reference_.clientWidth + vx::MainStatus::kTextWidth);
    Program->ApplyColumnWidths(8);
}

bool TFrmPrg::event(QEvent* event) {
    if (event->type() == vx::PostedMessageEvent::EventType()) {
        const auto* message = static_cast<vx::PostedMessageEvent*>(event);
        switch (message->Message()) {
        case kStatusMessage:
            StatusMessage(message->WParam(), message->LParam());
            return true;
        case kMoveColumnMessage:
            editing_->MoveColumn(static_cast<int>(message->WParam()));
            return true;
        case kPollMessage:
            // The poll message only has to pass through the queue and carries no work here.
            return true;
        default:
            // Any other posted message is consumed without effect, so it never reaches the base
            // class.
            return true;
        }
    }
    return QMainWindow::event(event);
}

void TFrmPrg::StatusMessage(uintptr_t running, intptr_t answered) {
    if (answered != 0) {
        // An answer sets state 1 for a running program or 0 for a stopped one; no answer sets
        // state 2 and forgets the program's row count.
        ModuleState = running != 0 ? 1 : 0;
        MainStatus->SetStateText(
            vx::ToQString(Text("STS_00") + Text(running != 0 ? "STS_01" : "STS_02")));
    } else {
        ModuleState = 2;
        MainStatus->SetStateText(vx::ToQString(Text("STS_03")));
        ProgramRowCount = -1;
    }
    // cm_run keeps the last running flag as its data, and its caption switches between run and
    // stop.
    cm_run->setData(static_cast<qulonglong>(running));
    cm_run->setText(vx::ToQString(Text(running != 0 ? "CM_RN0" : "CM_RN1")));
    // The connect texts follow the channel, as the connect command sets them.
    cm_connect->setText(vx::ToQString(Text(ChannelOpen ? "CM_CN0" : "CM_CN1")));
    ButCon->setToolTip(vx::ToQString(Text(ChannelOpen ? "BT_CN0" : "BT_CN1")));
    MainStatus->SetModuleState(ModuleState);
    UpdateCommandStates();
}

void TFrmPrg::TimerTimer() {
    vx::PostMessage(Handle(), kPollMessage, 0, 0);
    if (closing_) {
        // Once closing, each tick queues another close; closeEvent then asks FormCloseQuery again,
        // which skips the question and succeeds only when the channel is idle.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TFrmPrg::cm_closeClick() {
    close();
}

void TFrmPrg::cm_aboutClick() {
    LOGO(false);
}

vx::ChannelRecord* TFrmPrg::Channel() const {
    const vx::SharedBlock& block = channelBlocks_[static_cast<size_t>(ChannelIndex)];
    // A channel whose block did not open gives null.
    return block.IsOpen() ? static_cast<vx::ChannelRecord*>(block.Data()) : nullptr;
}

bool TFrmPrg::ChannelIdle() const {
    const vx::ChannelRecord* channel = Channel();
    // A missing channel counts as idle; otherwise no call may be active, and both the request and
    // status words must be zero.
    return channel == nullptr ||
           (channel->CallActive == 0 && channel->Rq == 0 && channel->Sts == 0);
}

bool TFrmPrg::FormCloseQuery() {
    // The question and the waiting notice appear only once, and later calls made while closing
    // only check the channel.
    if (!closing_) {
        TChoice question(this, 10000, Text("INF_20").c_str(), Text("INF_21").c_str(),
                         Text("INF_22").c_str(), Text("INF_23").c_str(), Text("INF_24").c_str());
        // Any answer other than yes cancels the close and leaves closing_ unset.
        if (question.Execute() != TChoice::kYes) {
            return false;
        }
        closing_ = true;
        if (waiting_ == nullptr) {
            waiting_ =
                new TInfo(this, 0, Text("INF_30").c_str(), Text("INF_31").c_str(),
                          Text("INF_32").c_str(), Text("INF_33").c_str(), Text("INF_34").c_str());
            waiting_->Display();
        }
    }
    // A busy channel refuses the close, and the timer retries it on each tick.
    return !ChannelOpen || ChannelIdle();
}

void TFrmPrg::closeEvent(QCloseEvent* event) {
    // A close after FormClose has run, or after a refused start-up, is accepted at once with no
    // question and no saving.
    if (closed_ || Refused()) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    closed_ = true;
    event->accept();
}

void TFrmPrg::FormClose() {
    Timer->stop();
    if (waiting_ != nullptr) {
        waiting_->close();
        waiting_->deleteLater();
        waiting_ = nullptr;
    }
    if (ChannelOpen) {
        CloseTxRx(Handle(), ChannelIndex);
        ChannelOpen = false;
    }
    for (vx::SharedBlock& block : channelBlocks_) {
        block.Close();
    }
    // The normal placement is read before the window leaves the maximized state, so the stored
    // geometry is that of the restored window rather than the maximized one.
    const QRect placement = vx::NormalPlacement(*this);
    if (isMaximized()) {
        showNormal();
    }
    SET_INT_KEY("Windows", "Prg_W", placement.width());
    SET_INT_KEY("Windows", "Prg_H", placement.height());
    SET_INT_KEY("Windows", "Prg_X", placement.x());
    SET_INT_KEY("Windows", "Prg_Y", placement.y());
    // The shared user block and the engine are released last, after the channel has been closed
    // and the geometry saved.
    userBlock_.Close();
    engine_.Release();
}
