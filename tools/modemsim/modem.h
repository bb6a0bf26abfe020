#pragma once

#include "data_program.h"
#include "options.h"
#include "transcript.h"

#include <deque>
#include <string>
#include <string_view>

namespace modemsim {

// Where the modem's bytes go: the pseudo-terminal.
class Line {
public:
    virtual ~Line() = default;
    virtual void Send(std::string_view bytes) = 0;
};

// The modem: command mode with echo and verbose result codes, calls, the data phase with
// the "+++" escape, and the actions of --control and --at. Times are Millis from Now().
class Modem {
public:
    Modem(Options& options, Transcript& transcript, Line& line, DataProgram& program);

    void Received(std::string_view bytes, Millis now);
    void FromProgram(std::string_view bytes);
    void ProgramEnded();
    // False for an action it does not know.
    bool Action(std::string_view action, Millis now);
    void Tick(Millis now);
    // The next time Tick has something to do, or -1.
    Millis NextDeadline() const;
    bool QuitRequested() const { return quit_; }

private:
    enum class Call { None, Voice, Data };
    enum class Dial { None, Voice, Data, Packet };
    struct Pending {
        Millis due;
        char mark;
        std::string text;
    };

    void CommandLine(std::string line, Millis now);
    void Execute(const std::string& upper, const std::string& original, Millis now);
    void Answer(const std::string& text, Millis now);
    void Final(const std::string& text, Millis now);
    void Unsolicited(const std::string& text);
    void Emit(char mark, const std::string& text);
    void StartDial(Dial kind, const std::string& number, Millis now);
    void FinishDial(Millis now);
    void EnterData(const std::string& dialled, Millis now);
    void EndCall(const char* why);
    bool MatchRule(std::vector<Rule>& rules, const std::string& upper);

    Options& o_;
    Transcript& transcript_;
    Line& line_;
    DataProgram& program_;

    std::string buffer_;
    bool overflow_ = false;
    bool echo_ = true;
    int cregMode_ = 0;
    int cgregMode_ = 0;
    int cmee_ = 0;
    int pinTries_ = 3;
    std::string smsCentre_;
    std::string contexts_;
    std::deque<Pending> pending_;
    Millis lastAnswer_ = 0;
    int answers_ = 0;
    bool dropNext_ = false;
    bool quit_ = false;

    Call call_ = Call::None;
    bool online_ = false;
    bool ringing_ = false;
    bool ringVoice_ = true;
    Dial dial_ = Dial::None;
    Millis dialDue_ = 0;
    std::string dialled_;
    std::string held_;

    // Escape detection while on line: pluses held back until the guard time decides.
    int pluses_ = 0;
    Millis lastData_ = 0;
    // "+++" typed in command mode, answered after the guard time too.
    Millis commandPlusAt_ = -1;
};

} // namespace modemsim
