#pragma once

#include "editor/operations/module_sequences.h"
#include "editor/window/grid_undo.h"
#include "editor/window/lang_tables.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QAction;
class TFrmPrg;
class TInfo;

namespace vx {

// The main window's module commands: select, read, write (plain and locked), connect,
// run/stop, clear, monitor view and settings, and the status poll on message 1027. The
// window is the host of the sequences; the read is one undo step.
class ModuleCommands : public QObject, public ExchangeHost, public ProgramSide {
    Q_OBJECT
public:
    explicit ModuleCommands(TFrmPrg& window);
    ~ModuleCommands() override;

    ModuleSequences& Sequences() { return sequences_; }
    ModuleLink& Link() { return link_; }

    void cm_selectClick();
    void cm_readClick();
    void cm_writeClick(bool locked);
    void cm_connectClick();
    void cm_runClick();
    void cm_delClick();
    void cm_viewClick();
    void cm_setupClick();

    // ExchangeHost
    void ProcessMessages() override;
    void Pause(int ms) override;
    void TraceLog(const char* text) override;
    void LogAlways(const char* text) override;
    std::string Text(std::string_view key) const override;
    uint32_t Owner() const override;
    void TakeCommandLock() override;
    void ReleaseCommandLock() override;
    void ProgressOpen(const std::string& caption, const Lines& lines) override;
    void ProgressLine(int which, const std::string& text) override;
    void ProgressClose() override;
    void Information(const std::string& caption, const Lines& lines, int timeMs) override;
    void ErrorBox(const std::string& caption, const std::string& text) override;
    void PostStatus(bool running, bool answered) override;
    void ConnectionChanged(bool open) override;
    bool TimerRuns() const override;

    // ProgramSide
    void ReadStarting() override;
    void RowReceived(int row) override;
    void ReadEnded() override;
    bool AskSpaces(uint8_t& mask) override;
    void RunTagChanged(bool running) override;

    // The progress window of the sequence that runs (null between sequences).
    TInfo* Progress() const { return progress_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The module's address and password from the stored choice.
    void ApplySelection();
    // The editor holds changes not saved to a file: the user decides whether a read may
    // replace them.
    bool UnsavedChangesAllowRead();
    static std::vector<LangDefault> OwnDefaults();

    TFrmPrg& window_;
    ModuleLink link_;
    ModuleSequences sequences_;
    std::vector<LangDefault> ownDefaults_;
    LangSection ownTexts_;
    QPointer<TInfo> progress_;
    std::unique_ptr<GridUndo::Scope> readScope_;
    bool running_ = false;
};

} // namespace vx
