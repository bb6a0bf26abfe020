/*
 * Binds the main window's menu items and buttons to the module commands and serves as the host and
 * program side of ModuleSequences on top of the window's widgets, dialogs and log. Most commands
 * only take the command lock or close the cell editor and then hand over to the sequences, which
 * report back through the ExchangeHost and ProgramSide methods here. The link works on pointers
 * into the window's own exchange fields, so the window and these commands share that state. The
 * status poll arrives as a posted message that the event filter intercepts and turns into one poll
 * step.
 */
#include "editor/operations/module_commands.h"

#include "common/dialogs/choice.h"
#include "common/dialogs/info.h"
#include "common/platform/message_window.h"
#include "common/services/log.h"
#include "common/services/settings.h"
#include "editor/operations/operation_texts.h"
#include "editor/operations/pcfg.h"
#include "editor/operations/pdel.h"
#include "editor/operations/psel.h"
#include "editor/operations/selection.h"
#include "editor/window/grid_editing.h"
#include "editor/window/main_status.h"
#include "editor/window/pmain.h"
#include "editor/window/program_view.h"
#include "editor/window/text_convert.h"
#include "engine/attach.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

namespace vx {

namespace {

// The pointers stay valid for the link's lifetime because this object is a child of the window and
// is destroyed with it.
ExchangeState WindowState(TFrmPrg& window) {
    return {&window.ChannelIndex,    &window.ChannelOpen,  &window.ExchangeBusy,
            &window.StatusPending,   &window.StatusBudget, &window.LinkStarted,
            &window.ProgramRowCount, &window.SocketUdp};
}

// With `context` as the receiver, the connection is dropped when the commands object is destroyed,
// so the lambda never runs on a dead object.
void Connect(QAction* action, std::function<void()> command, QObject* context) {
    QObject::connect(action, &QAction::triggered, context,
                     [command = std::move(command)] { command(); });
}

} // namespace

// Members are built in declaration order: link_ before sequences_, which takes it, and
// ownDefaults_ before ownTexts_, which reads them.
ModuleCommands::ModuleCommands(TFrmPrg& window)
    : QObject(&window), window_(window), link_(*this, WindowState(window), EnginePort()),
      sequences_(link_, window.Grid(), window.Catalogues(), window.Labels(), window.Texts(), *this),
      ownDefaults_(OwnDefaults()), ownTexts_("VXprog_prg", ownDefaults_) {
    setObjectName("ModuleCommands");
    ownTexts_.Load(kEditorLanguageFile, nullptr);
    // The link gets the stored module address and password before any command can run.
    ApplySelection();
    Connect(
        window.cm_select, [this] { cm_selectClick(); }, this);
    Connect(
        window.ButSelect, [this] { cm_selectClick(); }, this);
    Connect(
        window.cm_read, [this] { cm_readClick(); }, this);
    Connect(
        window.ButRx, [this] { cm_readClick(); }, this);
    Connect(
        window.cm_write, [this] { cm_writeClick(false); }, this);
    Connect(
        window.ButTx, [this] { cm_writeClick(false); }, this);
    Connect(
        window.cm_writeb, [this] { cm_writeClick(true); }, this);
    Connect(
        window.ButTx_b, [this] { cm_writeClick(true); }, this);
    Connect(
        window.cm_connect, [this] { cm_connectClick(); }, this);
    Connect(
        window.ButCon, [this] { cm_connectClick(); }, this);
    Connect(
        window.cm_run, [this] { cm_runClick(); }, this);
    Connect(
        window.cm_del, [this] { cm_delClick(); }, this);
    Connect(
        window.cm_view, [this] { cm_viewClick(); }, this);
    Connect(
        window.ButView, [this] { cm_viewClick(); }, this);
    Connect(
        window.cm_setup, [this] { cm_setupClick(); }, this);
    Connect(
        window.ButCfg, [this] { cm_setupClick(); }, this);
    // The filter lets the poll message posted to the window reach PollStep.
    window.installEventFilter(this);
}

ModuleCommands::~ModuleCommands() = default;

bool ModuleCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == PostedMessageEvent::EventType()) {
        const auto* message = static_cast<PostedMessageEvent*>(event);
        if (message->Message() == TFrmPrg::kPollMessage) {
            // The selection and password may have changed under the window (another editor).
            sequences_.PollStep();
            // Returning true consumes the poll message; every other event goes on to the window.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ModuleCommands::ApplySelection() {
    const ModuleSelection selection = ReadSelection();
    link_.SetModule(selection.ip, selection.password);
    window_.SelPass = selection.password;
}

bool ModuleCommands::UnsavedChangesAllowRead() {
    // Only program rows are scanned, stopping at the first non-empty Function cell; an all-empty
    // program or a clean undo stack never asks.
    bool program = false;
    for (int row = 1; ProgramGrid::IsProgramRow(row) && !program; ++row) {
        program = !window_.Grid().Cell(ColFunction, row).empty();
    }
    if (!program || window_.Undo().Stack()->isClean()) {
        return true;
    }
    TChoice question(&window_, 10000, Text("INF_Q0").c_str(), Text("INF_Q1").c_str(),
                     Text("INF_Q2").c_str(), Text("INF_Q3").c_str(), Text("INF_Q4").c_str());
    // Any answer but Yes, including closing the dialog, keeps the edited program and cancels the
    // read.
    return question.Execute() == TChoice::kYes;
}

void ModuleCommands::cm_selectClick() {
    // The lock is held through the whole dialog so no exchange starts while the choice changes.
    TakeCommandLock();
    const int oldChannel = window_.ChannelIndex;
    // The monitor's visibility is taken before the dialog so it can be restored on a new channel.
    const uint8_t visible = VisibleTxRx(oldChannel);
    TFrmPSel dialog(&window_);
    if (dialog.exec() == QDialog::Accepted) {
        ApplySelection();
        const ModuleSelection selection = ReadSelection();
        // A local serial module shows its name, the LOC_RS text and the port number from the
        // settings (1 when unset); otherwise the name and address are each padded by two spaces.
        const std::string text = selection.localRs
                                     ? selection.name + window_.Text("LOC_RS") +
                                           std::to_string(GET_INT_KEY("Settings", "RS_Com", 1))
                                     : "  " + selection.name + "  " + selection.ip;
        window_.MainStatus->SetModuleText(ToQString(text));
    }
    // LocalRS equal to 1 selects channel 0, any other value channel 1; this is evaluated even when
    // the dialog was cancelled.
    const int channel = GET_INT_KEY("Settings", "LocalRS", 1) == 1 ? 0 : 1;
    // An open channel is moved: the old one is closed before the index changes, the new one is
    // created and the monitor gets its former visibility back. A closed channel only gets the new
    // index.
    if (channel != oldChannel && window_.ChannelOpen) {
        CloseTxRx(window_.Handle(), oldChannel);
        window_.ChannelIndex = channel;
        CreateTxRx(window_.Handle(), channel);
        ShowTxRx(visible, channel);
    }
    window_.ChannelIndex = channel;
    window_.SocketUdp = SocketUdpSetting();
    window_.StatusBudget = 2;
    ReleaseCommandLock();
}

void ModuleCommands::cm_readClick() {
    // A closed channel skips the question, as the read cannot take place then.
    if (window_.ChannelOpen && !UnsavedChangesAllowRead()) {
        return;
    }
    sequences_.Read();
}

void ModuleCommands::cm_writeClick(bool locked) {
    // The cell editor is closed before the grid is sent, and the view is told afterwards that the
    // grid was replaced.
    window_.Editing().CloseEditor();
    sequences_.Write(locked);
    window_.Editing().GridReplaced();
}

void ModuleCommands::cm_connectClick() {
    sequences_.Connect();
}

void ModuleCommands::cm_runClick() {
    // The action's data holds the run tag written by RunTagChanged (1 = running), telling RunStop
    // which way to switch.
    if (sequences_.RunStop(window_.cm_run->data().toULongLong() != 0) > 0) {
        // Releasing the command lock enabled it again; the next status message does.
        window_.cm_run->setEnabled(false);
    }
}

void ModuleCommands::cm_delClick() {
    sequences_.Clear();
}

void ModuleCommands::cm_viewClick() {
    const int channel = GET_INT_KEY("Settings", "LocalRS", 1) == 1 ? 0 : 1;
    // Toggles the monitor on the channel the settings choose: hidden becomes 1 (shown), anything
    // shown becomes 0.
    ShowTxRx(VisibleTxRx(channel) == 0 ? 1 : 0, channel);
}

void ModuleCommands::cm_setupClick() {
    TakeCommandLock();
    {
        // The inner block destroys the dialog before the lock is released.
        TFrmPCfg dialog(&window_);
        dialog.exec();
    }
    ReleaseCommandLock();
}

void ModuleCommands::ProcessMessages() {
    QApplication::processEvents(QEventLoop::AllEvents);
}

void ModuleCommands::Pause(int ms) {
    // A nested event loop waits for the timer, so the window keeps handling its events during the
    // pause.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void ModuleCommands::TraceLog(const char* text) {
    window_.TraceLog(text);
}

void ModuleCommands::LogAlways(const char* text) {
    // The window handle is narrowed to 16 bits for the log.
    Log(static_cast<int16_t>(window_.Handle()), text, false);
}

std::string ModuleCommands::Text(std::string_view key) const {
    std::string text = window_.Text(key);
    // Texts are looked up in the window's language first, then in the operations' own section,
    // then in the built-in defaults; an empty window text counts as missing.
    if (text.empty() && !ownTexts_.Find(key, text)) {
        text = OperationDefault(key);
    }
    return text;
}

// The operations' own keys of the window's section, in the language the file chooses.
std::vector<LangDefault> ModuleCommands::OwnDefaults() {
    std::vector<LangDefault> defaults;
    for (const OperationText& entry : OperationTexts()) {
        defaults.push_back({entry.key, entry.text});
    }
    return defaults;
}

uint32_t ModuleCommands::Owner() const {
    return window_.Handle();
}

void ModuleCommands::TakeCommandLock() {
    window_.TakeCommandLock();
}

void ModuleCommands::ReleaseCommandLock() {
    window_.ReleaseCommandLock();
}

void ModuleCommands::ProgressOpen(const std::string& caption, const Lines& lines) {
    // Only one progress window exists at a time: a previous one is closed first.
    ProgressClose();
    progress_ = new TInfo(&window_, 0, caption.c_str(), lines[0].c_str(), lines[1].c_str(),
                          lines[2].c_str(), lines[3].c_str());
    progress_->setObjectName("Progress");
    // With delete-on-close, closing the window also frees it, and the QPointer turns null if it
    // goes away by any other path.
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    progress_->Display();
}

void ModuleCommands::ProgressLine(int which, const std::string& text) {
    if (progress_ != nullptr) {
        // Lines sent while no progress window is open are dropped.
        progress_->SetText(which, text.c_str(), true);
    }
}

void ModuleCommands::ProgressClose() {
    if (progress_ != nullptr) {
        progress_->close();
        progress_ = nullptr;
    }
}

void ModuleCommands::Information(const std::string& caption, const Lines& lines, int timeMs) {
    // Built on the stack and run modally, so the sequence waits here until the window closes or
    // its time runs out.
    TInfo info(&window_, timeMs, caption.c_str(), lines[0].c_str(), lines[1].c_str(),
               lines[2].c_str(), lines[3].c_str());
    info.Execute();
}

void ModuleCommands::ErrorBox(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, ToQString(caption), ToQString(text), QMessageBox::Ok,
                    &window_);
    box.setObjectName("ErrorBox");
    box.exec();
}

void ModuleCommands::PostStatus(bool running, bool answered) {
    // wParam carries running and lParam answered, each as 0 or 1.
    PostMessage(window_.Handle(), TFrmPrg::kStatusMessage, running ? 1 : 0, answered ? 1 : 0);
}

void ModuleCommands::ConnectionChanged(bool open) {
    // Keys ending in 0 are used while the channel is open, those ending in 1 while it is closed.
    window_.cm_connect->setText(ToQString(window_.Text(open ? "CM_CN0" : "CM_CN1")));
    window_.ButCon->setToolTip(ToQString(window_.Text(open ? "BT_CN0" : "BT_CN1")));
}

bool ModuleCommands::TimerRuns() const {
    return window_.Timer != nullptr && window_.Timer->isActive();
}

void ModuleCommands::ReadStarting() {
    window_.Editing().CloseEditor();
    // The scope opened here and reset in ReadEnded makes every row the read writes one undo step.
    readScope_ = std::make_unique<GridUndo::Scope>(window_.Undo(), "odczyt programu");
}

void ModuleCommands::RowReceived(int row) {
    if (QAbstractItemModel* model = window_.Program->model()) {
        // The whole row is repainted and the current cell moved to its Condition column, so the
        // view follows the read row by row.
        emit model->dataChanged(model->index(row, 0), model->index(row, model->columnCount() - 1));
        window_.Program->setCurrentIndex(model->index(row, ColCondition));
    }
}

void ModuleCommands::ReadEnded() {
    // Closing the scope first ends the undo step before the view is refreshed.
    readScope_.reset();
    window_.Editing().GridReplaced();
    // The cursor stays on the current row, but on row 1 at least.
    window_.Editing().CellMode(std::max(window_.Editing().CurrentRow(), 1), ColCondition);
    window_.Editing().RefreshControls();
    window_.Program->setFocus();
}

bool ModuleCommands::AskSpaces(uint8_t& mask) {
    TFrmPdel dialog(&window_);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // The mask is written only when the dialog is accepted; a cancel leaves it unchanged and
    // returns false.
    mask = dialog.Mask();
    return true;
}

void ModuleCommands::RunTagChanged(bool running) {
    // The tag stored here is what cm_runClick reads back; the item stays disabled until the next
    // status message.
    window_.cm_run->setData(static_cast<qulonglong>(running ? 1 : 0));
    window_.cm_run->setText(ToQString(window_.Text(running ? "CM_RN0" : "CM_RN1")));
    window_.cm_run->setEnabled(false);
}

} // namespace vx
