/*
 * Simulates an AT-command modem for a terminal program. Received splits terminal bytes into
 * command lines, or while online forwards them to the data program after watching for the
 * three-plus escape. Execute answers each command from Options and the modem's own state, and
 * Action applies scripted events. Every reply is queued in pending_ with a due time and leaves
 * only through Tick and Emit; Tick also finishes dials and escapes once their times pass.
 * NextDeadline tells the caller when Tick next has work.
 */
#include "modem.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace modemsim {

namespace {

// Longer command lines are refused with ERROR instead of being cut.
constexpr size_t kMaxLine = 556;
// Sent verbatim as line noise by the garbage action and by garbageEvery.
const std::string kGarbage = "\xFE\x7F\x01#%~";

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

bool Starts(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Reads at most three digits starting at pos, and returns fallback when no digit is there.
// Example: "+CREG=2" at pos 6 gives 2, while "+CREG=" gives 0.
int NumberAfter(const std::string& text, size_t pos, int fallback) {
    if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) {
        return fallback;
    }
    return std::stoi(text.substr(pos, 3));
}

// Removes every double quote, not only the outer pair.
std::string Unquoted(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

// Commands that only change settings a real modem keeps; they answer OK.
const char* const kPlainSettings[] = {"Z", "&F",   "&W",    "&C",   "&D",    "V1",    "Q0",     "X",
                                      "S", "+IPR", "+CLIP", "+CRC", "+CNMI", "+CMGF", "+CGEREP"};

} // namespace

Modem::Modem(Options& options, Transcript& transcript, Line& line, DataProgram& program)
    : o_(options), transcript_(transcript), line_(line), program_(program) {}

void Modem::Received(std::string_view bytes, Millis now) {
    // While online, a '+' counts toward the escape only if it continues earlier pluses or opens
    // this block after guard time of silence. Any other byte returns the counted pluses to the
    // data stream. Example with guard 1000: data at 0 and "+++" at 1500 leave pluses_ at 3 and
    // send nothing; "+++a" instead forwards "+++a".
    if (online_) {
        const bool silentBefore = now - lastData_ >= o_.guard;
        std::string data;
        for (const char c : bytes) {
            if (c == '+' && pluses_ < 3 && (pluses_ > 0 || (silentBefore && data.empty()))) {
                ++pluses_;
                continue;
            }
            data.append(static_cast<size_t>(pluses_), '+');
            pluses_ = 0;
            data += c;
        }
        // Updated even when every byte was a counted plus, so the guard after the escape is
        // measured from the last plus.
        lastData_ = now;
        if (!data.empty() && program_.Running() && !program_.Write(data)) {
            transcript_.Write('#', "data program refused input");
        }
        return;
    }
    std::string echo;
    size_t used = 0;
    // Stops as soon as a command (ATO or ATA) puts the modem online; the remaining bytes are
    // handled below as data.
    while (used < bytes.size() && !online_) {
        const char c = bytes[used++];
        if (echo_) {
            echo += c;
        }
        if (c == '\r') {
            if (!echo.empty()) {
                // Echo is queued with due 0 ahead of the command's answers, so the terminal sees
                // its own line before the reply.
                pending_.push_back({0, 0, echo});
                echo.clear();
            }
            std::string line;
            line.swap(buffer_);
            CommandLine(std::move(line), now);
            // Cleared after every carriage return, so an overlong line spoils only itself.
            overflow_ = false;
        } else if (c == '\b') {
            if (!buffer_.empty()) {
                buffer_.pop_back();
            }
        } else if (c == '\n') {
        } else if (buffer_.size() >= kMaxLine) {
            // Characters beyond kMaxLine are discarded, and overflow_ makes the line answer ERROR.
            overflow_ = true;
        } else {
            buffer_ += c;
        }
    }
    if (!echo.empty()) {
        pending_.push_back({0, 0, echo});
    }
    // A command buffer holding exactly "+++" with no carriage return starts a guard timer; Tick
    // answers OK once it expires. Any further byte resets the timer.
    commandPlusAt_ = buffer_ == "+++" ? now : -1;
    Tick(now);
    if (used < bytes.size()) {
        // An answered call went on line in the middle of this block: the rest is data.
        Received(bytes.substr(used), now);
    }
}

void Modem::CommandLine(std::string line, Millis now) {
    // An empty line is ignored, unless overflow_ is set.
    if (line.empty() && !overflow_) {
        return;
    }
    transcript_.Write('<', line);
    // Any command line, even one without AT, cancels a dial in progress.
    if (dial_ != Dial::None) {
        dial_ = Dial::None;
        transcript_.Write('#', "dialling aborted");
    }
    if (overflow_) {
        Final("ERROR", now);
        return;
    }
    const std::string upper = Upper(line);
    // Text before the first "AT" is ignored, and a line without it gets no answer. The upper-case
    // copy is used for matching, and the original keeps case for arguments such as PINs and
    // numbers.
    const size_t at = upper.find("AT");
    if (at == std::string::npos) {
        return;
    }
    // Mute rules are checked before fail rules, and a muted line gets no reply at all.
    if (MatchRule(o_.mute, upper)) {
        transcript_.Write('#', "muted");
        return;
    }
    if (MatchRule(o_.fail, upper)) {
        Final("ERROR", now);
        return;
    }
    Execute(upper.substr(at + 2), line.substr(at + 2), now);
}

// times 0 means the rule is used up, a negative count never runs out, and a positive count drops
// by one per match. Only the first matching rule is charged.
bool Modem::MatchRule(std::vector<Rule>& rules, const std::string& upper) {
    for (auto& rule : rules) {
        if (rule.times != 0 && upper.find(rule.pattern) != std::string::npos) {
            if (rule.times > 0) {
                --rule.times;
            }
            return true;
        }
    }
    return false;
}

void Modem::Execute(const std::string& cmd, const std::string& original, Millis now) {
    const bool simReady = o_.sim == "READY";
    auto cmeError = [&](int code) {
        // Example: with cmee_ 1, code 148 becomes "+CME ERROR: 148"; with cmee_ 0 it is a bare
        // ERROR.
        Final(cmee_ == 0 ? std::string("ERROR") : "+CME ERROR: " + std::to_string(code), now);
    };
    if (cmd.empty()) {
        Final("OK", now);
    } else if (cmd[0] == 'E' && cmd.size() <= 2) {
        // "E" and "E0" turn echo off, while "E1" or any other second character turns it on.
        echo_ = cmd.size() == 2 && cmd[1] != '0';
        Final("OK", now);
    } else if (Starts(cmd, "+CSQ")) {
        Answer("+CSQ: " + std::to_string(o_.signal) + ",99", now);
        Final("OK", now);
    } else if (Starts(cmd, "+CREG?")) {
        // Registration is reported as 0 while the SIM is not READY, whatever o_.creg holds.
        Answer("+CREG: " + std::to_string(cregMode_) + "," + std::to_string(simReady ? o_.creg : 0),
               now);
        Final("OK", now);
    } else if (Starts(cmd, "+CREG=")) {
        cregMode_ = NumberAfter(cmd, 6, 0);
        Final("OK", now);
    } else if (Starts(cmd, "+CGREG?")) {
        const int stat = o_.attached ? 1 : (o_.attachAllowed ? 2 : 0);
        Answer("+CGREG: " + std::to_string(cgregMode_) + "," + std::to_string(stat), now);
        Final("OK", now);
    } else if (Starts(cmd, "+CGREG=")) {
        cgregMode_ = NumberAfter(cmd, 7, 0);
        Final("OK", now);
    } else if (Starts(cmd, "+CGATT?")) {
        Answer(std::string("+CGATT: ") + (o_.attached ? "1" : "0"), now);
        Final("OK", now);
    } else if (Starts(cmd, "+CGATT=")) {
        const bool want = NumberAfter(cmd, 7, 0) != 0;
        // Attaching needs a ready SIM, attach allowed, and creg 1 or 5. Detaching always succeeds.
        if (want && (!simReady || !o_.attachAllowed || (o_.creg != 1 && o_.creg != 5))) {
            cmeError(148);
            return;
        }
        o_.attached = want;
        Final("OK", now);
    } else if (Starts(cmd, "+CPIN?")) {
        Answer(o_.sim == "READY" ? "+CPIN: READY"
                                 : (o_.sim == "PIN" ? "+CPIN: SIM PIN" : "+CPIN: SIM PUK"),
               now);
        Final("OK", now);
    } else if (Starts(cmd, "+CPIN=")) {
        // When there is no comma, find returns npos and the length wraps to a huge value, so the
        // rest of the line is taken. Example: +CPIN="1234" yields 1234.
        const std::string value = Unquoted(original.substr(6, original.find(',') - 6));
        if (o_.sim != "PIN") {
            cmeError(o_.sim == "READY" ? 3 : 16);
        } else if (value == o_.pin) {
            o_.sim = "READY";
            pinTries_ = 3;
            Final("OK", now);
        } else {
            // pinTries_ counts down on each wrong PIN; reaching zero moves the SIM to PUK, and
            // error 16 is returned either way.
            if (--pinTries_ <= 0) {
                o_.sim = "PUK";
                transcript_.Write('#', "SIM locked after three wrong PINs");
            }
            cmeError(16);
        }
    } else if (Starts(cmd, "+CGDCONT?")) {
        if (!contexts_.empty()) {
            Answer("+CGDCONT: " + contexts_, now);
        }
        Final("OK", now);
    } else if (Starts(cmd, "+CGDCONT=")) {
        // Only the latest definition is kept, verbatim, and the query repeats it.
        contexts_ = original.substr(9);
        Final("OK", now);
    } else if (Starts(cmd, "+CGACT?")) {
        Answer("+CGACT: 1,0", now);
        Final("OK", now);
    } else if (Starts(cmd, "+CGACT=")) {
        Final(simReady ? "OK" : "ERROR", now);
    } else if (Starts(cmd, "+CSCA?")) {
        Answer("+CSCA: \"" + smsCentre_ + "\",145", now);
        Final("OK", now);
    } else if (Starts(cmd, "+CSCA=")) {
        if (!simReady) {
            cmeError(10);
            return;
        }
        smsCentre_ = Unquoted(original.substr(6, original.find(',') - 6));
        Final("OK", now);
    } else if (Starts(cmd, "+CFUN?")) {
        Answer("+CFUN: 1", now);
        Final("OK", now);
    } else if (Starts(cmd, "+CFUN=")) {
        Final("OK", now);
    } else if (Starts(cmd, "+CMEE?")) {
        Answer("+CMEE: " + std::to_string(cmee_), now);
        Final("OK", now);
    } else if (Starts(cmd, "+CMEE=")) {
        cmee_ = NumberAfter(cmd, 6, 0);
        Final("OK", now);
    } else if (cmd == "H" || cmd == "H0") {
        if (call_ != Call::None) {
            EndCall("hung up");
        }
        ringing_ = false;
        Final("OK", now);
    } else if (cmd == "O" || cmd == "O0") {
        // Resumes the data phase only while a data call exists. Output held meanwhile is released
        // by the next Tick.
        if (call_ == Call::Data) {
            Final("CONNECT", now);
            online_ = true;
            lastData_ = now;
        } else {
            Final("NO CARRIER", now);
        }
    } else if (cmd == "A") {
        if (!ringing_) {
            Final("NO CARRIER", now);
            return;
        }
        ringing_ = false;
        if (ringVoice_) {
            call_ = Call::Voice;
            Final("OK", now);
        } else {
            Final("CONNECT 9600", now);
            // A data call answered this way starts the program with "RING" as the dialled value.
            EnterData("RING", now);
        }
    } else if (cmd[0] == 'D') {
        // The number is taken from the original text after D, with trailing spaces trimmed. A SIM
        // that is not ready answers NO CARRIER, and a call already up answers ERROR.
        std::string number = original.substr(1);
        while (!number.empty() && number.back() == ' ') {
            number.pop_back();
        }
        const std::string packet = Upper(o_.packetDial);
        if (!simReady || call_ != Call::None) {
            Final(simReady ? "ERROR" : "NO CARRIER", now);
        } else if (Starts(cmd, "D*99") ||
                   (!packet.empty() && ("AT" + cmd == packet || cmd == packet))) {
            StartDial(Dial::Packet, number, now);
        } else {
            const bool voice = !number.empty() && number.back() == ';';
            if (voice) {
                number.pop_back();
            }
            StartDial(voice ? Dial::Voice : Dial::Data, number, now);
        }
    } else if (std::any_of(std::begin(kPlainSettings), std::end(kPlainSettings),
                           [&](const char* prefix) { return Starts(cmd, prefix); })) {
        Final("OK", now);
    } else {
        Final("ERROR", now);
    }
}

void Modem::Answer(const std::string& text, Millis now) {
    // Each answer is due no sooner than now plus delay and no sooner than the previous answer, so
    // due times never decrease. Two answers given at once with delay 100 are both due at 100.
    const Millis due = std::max(now + o_.delay, lastAnswer_);
    lastAnswer_ = due;
    pending_.push_back({due, '>', text});
}

void Modem::Final(const std::string& text, Millis now) {
    Answer(text, now);
}

void Modem::Unsolicited(const std::string& text) {
    // Due at once, but Tick pops only from the front, so it still waits behind any answer queued
    // earlier.
    pending_.push_back({0, '!', text});
}

void Modem::StartDial(Dial kind, const std::string& number, Millis now) {
    ringing_ = false;
    dial_ = kind;
    dialled_ = number;
    // The result is decided later, when Tick sees dialDue_ has passed and calls FinishDial.
    dialDue_ = now + o_.dialDelay;
    transcript_.Write('#', "dialling " + number);
}

void Modem::FinishDial(Millis now) {
    const Dial kind = dial_;
    dial_ = Dial::None;
    std::string result;
    if (kind == Dial::Packet) {
        // packetFail counts forced failures left; each packet dial uses one.
        if (o_.packetFail > 0) {
            --o_.packetFail;
            result = "NO CARRIER";
        } else if (!o_.attached && !o_.attachAllowed) {
            result = "NO CARRIER";
        } else {
            o_.attached = true;
            result = "CONNECT";
        }
    } else {
        result = kind == Dial::Voice ? o_.voiceResult : o_.dialResult;
    }
    Final(result, now);
    // Any result beginning with CONNECT starts the data phase, and a voice dial answered OK
    // becomes a voice call.
    if (Starts(result, "CONNECT")) {
        EnterData(dialled_, now);
    } else if (kind == Dial::Voice && result == "OK") {
        call_ = Call::Voice;
    }
}

void Modem::EnterData(const std::string& dialled, Millis now) {
    call_ = Call::Data;
    online_ = true;
    pluses_ = 0;
    lastData_ = now;
    transcript_.Write('#', "data phase " + dialled);
    if (!o_.dataCommand.empty() && !program_.Start(o_.dataCommand, dialled)) {
        // The call ends and NO CARRIER follows the CONNECT already queued.
        EndCall("data program failed to start");
        Unsolicited("NO CARRIER");
    }
}

void Modem::EndCall(const char* why) {
    program_.Stop();
    call_ = Call::None;
    online_ = false;
    pluses_ = 0;
    // Program output held during command mode is discarded with the call.
    held_.clear();
    transcript_.Write('#', why);
}

void Modem::FromProgram(std::string_view bytes) {
    if (online_) {
        // Online output is queued raw with due 0, so it passes through Emit without framing.
        pending_.push_back({0, 0, std::string(bytes)});
    } else {
        // In command mode after an escape the line is busy with commands: keep it for ATO.
        held_.append(bytes);
    }
}

void Modem::ProgramEnded() {
    // Ignored unless a data call is up.
    if (call_ == Call::Data) {
        EndCall("data program ended");
        Unsolicited("NO CARRIER");
    }
}

bool Modem::Action(std::string_view action, Millis now) {
    // verb is the first word, rest is everything after it, and first and second are the next two
    // words. number accepts only a first word that begins with a digit. A known verb with missing
    // arguments falls through to the unknown case and returns false.
    std::istringstream words{std::string(action)};
    std::string verb;
    words >> verb;
    std::string rest;
    std::getline(words >> std::ws, rest);
    std::istringstream args(rest);
    std::string first;
    std::string second;
    args >> first >> second;
    auto number = [&](int& target) {
        if (first.empty() || !std::isdigit(static_cast<unsigned char>(first[0]))) {
            return false;
        }
        target = std::stoi(first);
        return true;
    };
    transcript_.Write('#', "action " + std::string(action));
    int value = 0;
    if (verb == "ring") {
        ringing_ = true;
        // "ring data" or "ring 123 data" marks a data call. Any first word other than voice or
        // data is sent as the caller number in +CLIP.
        ringVoice_ = second != "data" && first != "data";
        Unsolicited("RING");
        if (!first.empty() && first != "voice" && first != "data") {
            Unsolicited("+CLIP: \"" + first + "\",145");
        }
    } else if (verb == "send" && !rest.empty()) {
        Unsolicited(rest);
    } else if (verb == "creg" && number(o_.creg)) {
        if (cregMode_ > 0) {
            Unsolicited("+CREG: " + std::to_string(o_.creg));
        }
    } else if (verb == "cgatt" && number(value)) {
        o_.attached = value != 0;
        if (cgregMode_ > 0) {
            Unsolicited(std::string("+CGREG: ") + (o_.attached ? "1" : "0"));
        }
    } else if (verb == "signal" && number(o_.signal)) {
    } else if (verb == "sim" && !first.empty()) {
        o_.sim = Upper(first);
        pinTries_ = 3;
    } else if (verb == "pin" && !first.empty()) {
        o_.pin = first;
    } else if (verb == "dial-result" && !rest.empty()) {
        o_.dialResult = rest;
    } else if (verb == "voice-result" && !rest.empty()) {
        o_.voiceResult = rest;
    } else if (verb == "packet-fail" && number(o_.packetFail)) {
    } else if (verb == "mute" && !first.empty()) {
        o_.mute.push_back(ParseRule(first));
    } else if (verb == "fail" && !first.empty()) {
        o_.fail.push_back(ParseRule(first));
    } else if (verb == "unmute") {
        o_.mute.clear();
    } else if (verb == "unfail") {
        o_.fail.clear();
    } else if (verb == "nocarrier") {
        dial_ = Dial::None;
        if (call_ != Call::None) {
            EndCall("carrier lost");
        }
        Unsolicited("NO CARRIER");
    } else if (verb == "drop") {
        dropNext_ = true;
    } else if (verb == "garbage") {
        pending_.push_back({0, 0, kGarbage});
    } else if (verb == "quit") {
        quit_ = true;
    } else {
        transcript_.Write('#', "unknown action");
        return false;
    }
    // Ticks so that events due now go out at once.
    Tick(now);
    return true;
}

void Modem::Emit(char mark, const std::string& text) {
    // Mark 0 is raw bytes sent unframed and unlogged. Only '>' answers are counted for drops and
    // garbage; for example, dropEvery 3 drops the third, sixth and later multiples. A forced drop
    // via dropNext_ takes precedence over the noise.
    if (mark == 0) {
        line_.Send(text);
        return;
    }
    if (mark == '>') {
        ++answers_;
        if (dropNext_ || (o_.dropEvery > 0 && answers_ % o_.dropEvery == 0)) {
            dropNext_ = false;
            transcript_.Write('#', "dropped " + text);
            return;
        }
        if (o_.garbageEvery > 0 && answers_ % o_.garbageEvery == 0) {
            line_.Send(kGarbage);
            transcript_.Write('#', "garbage");
        }
    }
    line_.Send("\r\n" + text + "\r\n");
    transcript_.Write(mark, text);
}

void Modem::Tick(Millis now) {
    // Order matters: escapes and dial results queue their replies before the queue is drained, so
    // with no delay they go out in this same Tick.
    if (commandPlusAt_ >= 0 && now - commandPlusAt_ >= o_.guard && buffer_ == "+++") {
        buffer_.clear();
        commandPlusAt_ = -1;
        transcript_.Write('<', "+++");
        Final("OK", now);
    }
    // The online escape needs all three pluses and then guard time with no further data.
    if (online_ && pluses_ == 3 && now - lastData_ >= o_.guard) {
        pluses_ = 0;
        online_ = false;
        transcript_.Write('#', "escape to command mode");
        Final("OK", now);
    }
    if (dial_ != Dial::None && now >= dialDue_) {
        FinishDial(now);
    }
    // Draining stops at the first entry not yet due, keeping replies in queue order.
    while (!pending_.empty() && pending_.front().due <= now) {
        const Pending next = std::move(pending_.front());
        pending_.pop_front();
        Emit(next.mark, next.text);
    }
    // Program output held in command mode is released once the modem is online again.
    if (online_ && !held_.empty()) {
        line_.Send(held_);
        held_.clear();
    }
}

Millis Modem::NextDeadline() const {
    // Returns -1 when nothing is waiting. Only the queue front is considered, since Tick emits
    // strictly in order.
    Millis next = -1;
    auto consider = [&next](Millis t) {
        if (next < 0 || t < next) {
            next = t;
        }
    };
    if (commandPlusAt_ >= 0) {
        consider(commandPlusAt_ + o_.guard);
    }
    if (online_ && pluses_ == 3) {
        consider(lastData_ + o_.guard);
    }
    if (dial_ != Dial::None) {
        consider(dialDue_);
    }
    if (!pending_.empty()) {
        consider(pending_.front().due);
    }
    return next;
}

} // namespace modemsim
