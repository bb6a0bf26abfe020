#pragma once

#include "common/dialogs/info.h"
#include "common/platform/message_window.h"
#include "common/platform/shared_block.h"
#include "editor/model/catalogue.h"
#include "editor/model/labels.h"
#include "editor/model/model_texts.h"
#include "editor/model/program_grid.h"
#include "editor/model/row_commands.h"
#include "editor/window/drop_combo.h"
#include "editor/window/engine_link.h"
#include "editor/window/find.h"
#include "editor/window/lang_tables.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QToolBar;

class TFrmPRepl;

namespace vx {
class GridEditing;
class GridUndo;
class MainStatus;
class ModifierImages;
class ProgramTableModel;
class ProgramView;
} // namespace vx

// The editor's main window: the program grid, the catalogues of the module type, the menus
// and tool buttons of the file, edit, module and help commands, the status bar, and the
// orderly start-up and shutdown around the communication engine.
class TFrmPrg : public QMainWindow {
    Q_OBJECT
public:
    // Window messages the window handles itself.
    static constexpr uint32_t kStatusMessage = 1025;
    static constexpr uint32_t kMoveColumnMessage = 1026;
    static constexpr uint32_t kPollMessage = 1027;
    static constexpr int kTimerInterval = 1000;
    // Smallest size the user may give the window, and the design size.
    static constexpr int kMinWidth = 665;
    static constexpr int kMinHeight = 354;
    static constexpr int kDesignWidth = 690;
    static constexpr int kDesignHeight = 354;

    // Why creation ended the program.
    enum class StartFailure { None, NoUserBlock, Refused };

    explicit TFrmPrg(QWidget* parent = nullptr);
    ~TFrmPrg() override;

    // Creation refused the user (or found no user block): the program ends.
    bool Refused() const { return startFailure_ != StartFailure::None; }
    StartFailure Failure() const { return startFailure_; }
    int Level() const { return level_; }

    // The "/t" switch: trace lines of the module exchanges go to the log.
    void SetTrace(bool on) { trace_ = on; }
    bool Trace() const { return trace_; }
    void TraceLog(const char* text) const;

    // The command lock: the file and module commands are disabled while a command runs.
    void TakeCommandLock();
    void ReleaseCommandLock();
    bool CommandLocked() const { return commandLock_; }
    // Whether the user's access level lets the control be used.
    bool AccessAllows(const QObject* control) const;

    // Size check of the resize rules.
    static bool CanResize(int width, int height);

    // The closing flag: the user has confirmed that the editor ends.
    bool Closing() const { return closing_; }
    TInfo* WaitingWindow() const { return waiting_; }

    vx::ProgramGrid& Grid() { return grid_; }
    vx::Catalogues& Catalogues() { return catalogues_; }
    vx::LabelBook& Labels() { return labels_; }
    const vx::ModelTexts& Texts() const { return modelTexts_; }
    // A text of the window's language tables (any of the four sections).
    std::string Text(std::string_view key) const;
    // The open and save dialogs' filter, in the file dialog's form, and its index.
    const QString& FileFilter() const { return fileFilter_; }
    int FileFilterIndex() const { return 2; }
    // The channel record of the editor's channel, or null when its block is not mapped.
    vx::ChannelRecord* Channel() const;
    vx::WindowHandle Handle() const { return registration_.Handle(); }

    // Editing of the grid, its undo steps, the search state and the row buffer.
    vx::GridEditing& Editing() { return *editing_; }
    vx::GridUndo& Undo() { return *undo_; }
    vx::FindState& Search() { return search_; }
    vx::RowBuffer& Buffer() { return rowBuffer_; }

    // Menus and their items.
    QMenu* cm_file = nullptr;
    QAction* cm_new = nullptr;
    QAction* cm_open = nullptr;
    QAction* cm_save = nullptr;
    QAction* cm_export = nullptr;
    QAction* cm_close = nullptr;
    QMenu* cm_edit = nullptr;
    QAction* cm_find = nullptr;
    QAction* cm_repl = nullptr;
    QAction* cm_agin = nullptr;
    QMenu* cm_device = nullptr;
    QAction* cm_select = nullptr;
    QAction* cm_read = nullptr;
    QAction* cm_write = nullptr;
    QAction* cm_writeb = nullptr;
    QAction* cm_connect = nullptr;
    QAction* cm_run = nullptr;
    QAction* cm_del = nullptr;
    QMenu* cm_help = nullptr;
    QAction* cm_view = nullptr;
    QAction* cm_setup = nullptr;
    QAction* cm_about = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* cm_copy = nullptr;
    QAction* cm_cut = nullptr;
    QAction* cm_paste = nullptr;
    QAction* cm_delete = nullptr;
    QAction* cm_undo = nullptr;
    QAction* cm_redo = nullptr;
    // The replace dialog: lives as long as the window, hidden between uses.
    TFrmPRepl* FrmPRepl = nullptr;

    // Tool bar.
    QToolBar* ToolBar = nullptr;
    QAction* ButNew = nullptr;
    QAction* ButOpen = nullptr;
    QAction* ButSave = nullptr;
    QAction* ButSelect = nullptr;
    QAction* ButCon = nullptr;
    QAction* ButRx = nullptr;
    QAction* ButTx = nullptr;
    QAction* ButTx_b = nullptr;
    QAction* ButView = nullptr;
    QAction* ButCfg = nullptr;
    QAction* ButClose = nullptr;

    // The grid and the controls to its right.
    vx::ProgramView* Program = nullptr;
    QFrame* Bevel1 = nullptr;
    std::array<QLabel*, 5> Act{};
    vx::DropComboBox* Functions = nullptr;
    // The in-cell choice list, created when the window is first shown.
    vx::DropComboBox* InCellList = nullptr;
    // Operator buttons (tags 0..15, catalogue index) and digit buttons (Dgt_0 .. Dgt_9).
    std::array<QPushButton*, 16> DgtOperator{};
    std::array<QPushButton*, 10> DgtDigit{};
    vx::MainStatus* MainStatus = nullptr;
    QTimer* Timer = nullptr;

    // State of the module exchanges.
    int ChannelIndex = 0;
    bool ChannelOpen = false;
    bool ExchangeBusy = false;
    bool StatusPending = false;
    int StatusBudget = 0;
    bool LinkStarted = false;
    int ModuleState = 2;
    int16_t ProgramRowCount = -1;
    bool SocketUdp = false;
    // Password of the selected module, kept for the module requests.
    std::string SelPass;
    // Last program and text export files.
    std::string ProgName;
    std::string TextName;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void cm_newClick();
    void cm_openClick();
    void cm_saveClick();
    void cm_exportClick();
    void cm_findClick();
    void cm_aginClick();
    void cm_replClick();
    void cm_copyClick();
    void cm_cutClick();
    void cm_pasteClick();
    void cm_deleteClick();
    // The grid's context menu opens at a point of the grid's viewport.
    void PopupMenu1Popup(const QPoint& at);

private slots:
    void TimerTimer();
    void cm_closeClick();
    void cm_aboutClick();

private:
    struct LayoutReference {
        int clientWidth = 0;
        int clientHeight = 0;
        int gridWidth = 0;
        int gridHeight = 0;
        std::vector<std::pair<QWidget*, int>> rightLefts; // control and its left edge
    };

    bool FormCreate();
    void BuildMenus();
    void BuildToolBar();
    void BuildRightControls(QWidget* client);
    void FormShow();
    void SetLanguage();
    void ShowSelectedModule();
    void ApplyAccessLevel();
    void UpdateCommandStates();
    // The module commands that need a connected channel or an answering module.
    bool ModuleCommandAllowed(const QObject* control) const;
    void SetUpEditing();
    // Clearing the program: empty rows, no labels, row 1 column 1 current.
    void ClearProgramShown();
    // The validation failure message of save and export.
    void ShowValidationFailure(const std::string& message);
    // A file that could not be written.
    void ShowWriteFailure(const std::string& file);
    void FormResize();
    bool FormCloseQuery();
    void FormClose();
    void StatusMessage(uintptr_t running, intptr_t answered);
    bool ChannelIdle() const;

    vx::ProgramGrid grid_;
    vx::Catalogues catalogues_;
    vx::LabelBook labels_;
    vx::ModelTexts modelTexts_;
    vx::LangSection prgTexts_;
    vx::LangSection errTexts_;
    vx::LangSection mnuTexts_;
    vx::LangSection btnTexts_;
    std::unique_ptr<vx::ModifierImages> images_;
    std::unique_ptr<vx::ProgramTableModel> model_;
    vx::GridUndo* undo_ = nullptr;
    vx::GridEditing* editing_ = nullptr;
    vx::FindState search_;
    vx::RowBuffer rowBuffer_;
    vx::CellPosition menuTarget_{1, 1};
    vx::WindowRegistration registration_;

    vx::EngineHandle engine_;
    vx::SharedBlock userBlock_;
    std::array<vx::SharedBlock, 3> channelBlocks_;

    StartFailure startFailure_ = StartFailure::None;
    int level_ = 0;
    bool trace_ = false;
    bool closing_ = false;
    bool closed_ = false;
    bool shown_ = false;
    bool commandLock_ = false;
    // The last size the resize rules accepted; a refused size goes back to it.
    QSize acceptedSize_;
    QPointer<TInfo> waiting_;
    LayoutReference reference_;
    QString fileFilter_;
    // Controls whose command comes with a later part of the editor: kept disabled.
    std::vector<QObject*> pending_;
    // Controls the command lock disables.
    std::vector<QObject*> lockable_;
};
