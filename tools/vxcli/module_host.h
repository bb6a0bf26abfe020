#pragma once

#include "editor/operations/exchange_host.h"
#include "editor/window/lang_tables.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace vx::cli {

// The headless host of the module sequences: a progress line on a terminal, messages as
// text, the status message kept for the caller. Texts come from VXprog.VXl as the
// editor's window takes them.
class TerminalHost : public ExchangeHost {
public:
    TerminalHost(std::ostream& out, std::ostream& err, bool terminal, bool trace);

    void ProcessMessages() override;
    void Pause(int ms) override;
    void TraceLog(const char* text) override;
    void LogAlways(const char* text) override;
    std::string Text(std::string_view key) const override;
    uint32_t Owner() const override { return 0; }
    void TakeCommandLock() override {}
    void ReleaseCommandLock() override {}
    void ProgressOpen(const std::string& caption, const Lines& lines) override;
    void ProgressLine(int which, const std::string& text) override;
    void ProgressClose() override;
    void Information(const std::string& caption, const Lines& lines, int timeMs) override;
    void ErrorBox(const std::string& caption, const std::string& text) override;
    void PostStatus(bool running, bool answered) override;
    void ConnectionChanged(bool) override {}
    bool TimerRuns() const override { return true; }

    // The last status message: running, answered; `statuses` counts them.
    bool running = false;
    bool answered = false;
    int statuses = 0;

private:
    void ShowProgress();

    std::ostream& out_;
    std::ostream& err_;
    bool terminal_;
    bool trace_;
    bool progressShown_ = false;
    Lines progress_;
    LangSection prg_;
    LangSection errors_;
    std::vector<LangDefault> ownDefaults_;
    LangSection own_;
};

} // namespace vx::cli
