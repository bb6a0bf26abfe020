/*
 * Implements a console ExchangeHost for running module sequences without a window. Texts are
 * looked up in three language sections loaded from the editor language file, and OperationDefault
 * is the last resort. Progress windows become one line on err_ that is redrawn in place, and only
 * when a terminal is attached. Information goes to out_ or err_ depending on the caption, and
 * error boxes are flattened to one line. Status messages are only recorded in public fields for
 * the caller. The progress lines live in progress_ from ProgressOpen to ProgressClose, and each
 * valid ProgressLine call redraws them.
 */
#include "tools/vxcli/module_host.h"

#include "common/services/log.h"
#include "editor/model/model_texts.h"
#include "editor/operations/operation_texts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <ostream>

namespace vx::cli {

namespace {

// Lines of a window as one line of text: the non-empty ones, separated by blanks.
std::string Join(const ExchangeHost::Lines& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!line.empty()) {
            // Empty lines add nothing, and a blank goes only between texts, so {"Reading", "",
            // "block 3"} gives "Reading block 3".
            text += (text.empty() ? "" : " ") + line;
        }
    }
    return text;
}

// Copies each operation text's key and text into a LangDefault list, which becomes the fallback
// table of the own_ section.
std::vector<LangDefault> OwnDefaults() {
    std::vector<LangDefault> defaults;
    for (const OperationText& entry : OperationTexts()) {
        defaults.push_back({entry.key, entry.text});
    }
    return defaults;
}

} // namespace

// ownDefaults_ is declared before own_ in the class, so it is filled before own_ is built from it.
// own_ shares prg_'s section name but falls back to the operation texts.
TerminalHost::TerminalHost(std::ostream& out, std::ostream& err, bool terminal, bool trace)
    : out_(out), err_(err), terminal_(terminal), trace_(trace), prg_("VXprog_prg", PrgDefaults()),
      errors_("VXprog_err", ErrDefaults()), ownDefaults_(OwnDefaults()),
      own_("VXprog_prg", ownDefaults_) {
    prg_.Load(kEditorLanguageFile, nullptr);
    errors_.Load(kEditorLanguageFile, nullptr);
    own_.Load(kEditorLanguageFile, nullptr);
}

void TerminalHost::ProcessMessages() {
    QCoreApplication::processEvents();
}

// Runs a local event loop until the single-shot timer quits it, so Qt events keep being handled
// during the wait, unlike a plain sleep.
void TerminalHost::Pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void TerminalHost::TraceLog(const char* text) {
    if (trace_) {
        Log(0, text, false);
    }
}

void TerminalHost::LogAlways(const char* text) {
    Log(0, text, false);
}

// The order of lookup is program texts, then error texts, then own_. The first section that has
// the key wins, and OperationDefault is asked only when all three miss.
std::string TerminalHost::Text(std::string_view key) const {
    std::string text;
    if (prg_.Find(key, text) || errors_.Find(key, text) || own_.Find(key, text)) {
        return text;
    }
    return OperationDefault(key);
}

// A non-empty caption fills the first line only when that line is empty. It never replaces text
// that is already there.
void TerminalHost::ProgressOpen(const std::string& caption, const Lines& lines) {
    progress_ = lines;
    if (!caption.empty()) {
        progress_[0] = progress_[0].empty() ? caption : progress_[0];
    }
    progressShown_ = true;
    ShowProgress();
}

// which is 1-based, so 1 to 4 address progress_[0] to progress_[3]. Any other value is ignored
// without a redraw.
void TerminalHost::ProgressLine(int which, const std::string& text) {
    if (which >= 1 && which <= 4) {
        progress_[size_t(which - 1)] = text;
        ShowProgress();
    }
}

void TerminalHost::ShowProgress() {
    // Only a terminal gets the moving line; logs and pipes stay clean.
    if (terminal_ && progressShown_) {
        // "\r" returns to the start of the line and ESC[K erases to its end, so each redraw
        // overwrites the previous text.
        err_ << "\r\033[K" << Join(progress_) << std::flush;
    }
}

// The line is erased only if it was drawn. Clearing progressShown_ stops any later ShowProgress
// output until the next ProgressOpen.
void TerminalHost::ProgressClose() {
    if (terminal_ && progressShown_) {
        err_ << "\r\033[K" << std::flush;
    }
    progressShown_ = false;
}

// Without a caption the message is ordinary output on out_. With one, it goes to err_ behind the
// caption. The display time is ignored.
void TerminalHost::Information(const std::string& caption, const Lines& lines, int) {
    (caption.empty() ? out_ : err_)
        << (caption.empty() ? "" : caption + " ") << Join(lines) << "\n";
}

void TerminalHost::ErrorBox(const std::string& caption, const std::string& text) {
    std::string oneLine = text;
    for (char& c : oneLine) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    std::string::size_type at;
    // Line breaks have already become blanks, and each pass removes one blank of a pair until none
    // are left, so "a\r\nb" becomes "a  b" and then "a b".
    while ((at = oneLine.find("  ")) != std::string::npos) {
        oneLine.erase(at, 1);
    }
    err_ << caption << " " << oneLine << "\n";
}

// Only keeps the latest flags and counts the calls. Nothing is printed, so the caller reads
// running, answered and statuses afterwards.
void TerminalHost::PostStatus(bool isRunning, bool isAnswered) {
    running = isRunning;
    answered = isAnswered;
    ++statuses;
}

} // namespace vx::cli
