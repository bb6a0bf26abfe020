/*
 * Turns mapped views of the engine's shared log block and channel blocks into readable text.
 * Report writes the log block first, then each of the TXRX_CHANNELS channel records in order,
 * printing "absent" for any null pointer. Format builds every line, Field bounds fixed-size text,
 * Handle and Event decode ids, and BitNames names the status and request bits. Process liveness
 * and event state come from caller-supplied function pointers, so the formatter itself opens no
 * event and checks no process.
 */
#include "tools/vxstat/stat_report.h"

#include "common/platform/handle_table.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <span>
#include <utility>

namespace vx::stat {

namespace {

// The format attribute lets the compiler check the arguments. vsnprintf cuts any line past 255
// characters and always terminates the buffer.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// A text field that may lack its terminating zero.
std::string Field(const char* text, size_t size) {
    // strnlen stops at size, so a full field with no zero yields exactly size characters and
    // nothing beyond the field is read.
    return std::string(text, strnlen(text, size));
}

std::string Handle(uint32_t handle) {
    // Zero is shown bare, and kNoWindow gets its own label. Any other handle is shown in hex with
    // the pid that HandleProcessId derives from it.
    if (handle == 0) {
        return "0";
    }
    if (handle == kNoWindow) {
        return "FFFFFFFF (no window)";
    }
    return Format("%08X (pid %d)", handle, static_cast<int>(HandleProcessId(handle)));
}

std::string Event(uint32_t id, int (*eventState)(uint32_t)) {
    const std::string name = EngineEventName(id);
    // An empty name means EngineEventName does not know the id. It is shown in hex, and eventState
    // is not asked.
    if (name.empty()) {
        return Format("%08X (unknown)", id);
    }
    const int state = eventState(id);
    // The state maps -1 to absent, nonzero to signalled, and 0 to not signalled.
    return name + (state < 0 ? " (absent)" : state ? " (signalled)" : " (not signalled)");
}

} // namespace

std::string BitNames(uint16_t value, bool request) {
    // Function-local static tables are built once, on first use.
    static const std::pair<uint16_t, const char*> kSts[] = {
        {TXRX_STS_BUSY, "busy"},
        {TXRX_STS_VOICE, "voice"},
        {TXRX_STS_REPLY, "reply"},
        {TXRX_STS_READY, "ready"},
    };
    static const std::pair<uint16_t, const char*> kRq[] = {
        {TXRX_RQ_RS, "rs-request"},         {TXRX_RQ_PPP_LOGOUT, "ppp-logout"},
        {TXRX_RQ_PPP_LOGIN, "ppp-login"},   {TXRX_RQ_GPRS_CLOSE, "gprs-close"},
        {TXRX_RQ_GPRS_OPEN, "gprs-open"},   {TXRX_RQ_HANGUP, "hang-up"},
        {TXRX_RQ_DIAL_VOICE, "dial-voice"}, {TXRX_RQ_DIAL_DATA, "dial-data"},
    };
    std::string names;
    uint16_t known = 0;
    // The request flag picks which table is walked; both are viewed as the same span type.
    for (const auto& [bit, name] : request
                                       ? std::span<const std::pair<uint16_t, const char*>>(kRq)
                                       : std::span<const std::pair<uint16_t, const char*>>(kSts)) {
        // known gathers every bit the table names, set or not, so the leftover bits can be found
        // afterward.
        known |= bit;
        if (value & bit) {
            names += names.empty() ? "" : " ";
            names += name;
        }
    }
    // Bits no table entry names are shown together as one hex group followed by "?".
    if (value & ~known) {
        names += names.empty() ? "" : " ";
        names += Format("0x%04X?", unsigned(value & ~known));
    }
    // A value of 0 yields "-" rather than an empty string.
    return names.empty() ? "-" : names;
}

std::string DottedIp(uint32_t address) {
    return Format("%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFFu, (address >> 8) & 0xFFu,
                  address & 0xFFu);
}

int AliveProcesses(const _F_Log_mapping& log, ProcessCheck alive) {
    int count = 0;
    for (const _F_Log_process& process : log.Processes) {
        // Pid 0 marks an empty slot, and alive is not called for it.
        if (process.Pid != 0 && alive(process.Pid, process.StartTime)) {
            ++count;
        }
    }
    return count;
}

std::string Report(const Snapshot& snapshot, int (*eventState)(uint32_t id), ProcessCheck alive) {
    std::string text;
    if (snapshot.log == nullptr) {
        text += "F_Log      absent\n";
    } else {
        const _F_Log_mapping& log = *snapshot.log;
        // Field keeps an unterminated UserName from running past its array.
        text += Format("F_Log      Level %d  UserName \"%s\"  AttachCount %d\n", log.Level,
                       Field(log.UserName, sizeof log.UserName).c_str(), log.AttachCount);
        // AttachCount is not lowered for a process that was killed: each entry is checked.
        text += "           attached processes:";
        // listed counts every used slot, alive or dead, and becomes the denominator below.
        int listed = 0;
        for (const _F_Log_process& process : log.Processes) {
            if (process.Pid != 0) {
                text += Format(" %d (%s)", process.Pid,
                               alive(process.Pid, process.StartTime) ? "alive" : "dead");
                ++listed;
            }
        }
        // " none" replaces the list when no slot is used.
        text += listed != 0 ? "\n" : " none\n";
        // The same count is used by the caller to decide its exit status, so the report and the
        // result agree.
        const int living = AliveProcesses(log, alive);
        if (living == 0) {
            text += "           no listed process is alive: no engine is attached\n";
        } else {
            text += Format("           %d of %d listed processes alive\n", living, listed);
        }
    }
    for (int n = 0; n < TXRX_CHANNELS; ++n) {
        const _F_TxRx_mapping* record = snapshot.channels[size_t(n)];
        if (record == nullptr) {
            text += Format("F_TxRx%d    absent\n", n);
            continue;
        }
        const _F_TxRx_mapping& r = *record;
        // Each handle goes through Handle, so 0 and kNoWindow read as such rather than as pids.
        text += Format("F_TxRx%d    Owner %s  Owner2 %s\n", n, Handle(r.Owner).c_str(),
                       Handle(r.Owner2).c_str());
        text += Format("           Form %s  NotifyWnd %s\n", Handle(r.Form).c_str(),
                       Handle(r.NotifyWnd).c_str());
        // Event states are queried at the moment of the report, so they can change between two
        // runs.
        text +=
            Format("           DoneEvent %s  DoneEvent2 %s  ModemEvent %s  EventName \"%s\"\n",
                   Event(r.DoneEvent, eventState).c_str(), Event(r.DoneEvent2, eventState).c_str(),
                   Event(r.ModemEvent, eventState).c_str(),
                   Field(r.EventName, sizeof r.EventName).c_str());
        // Sts and Rq appear both raw in hex and as names, so unnamed bits stay visible.
        text += Format("           Sts 0x%04X [%s]  Rq 0x%04X [%s]  GPRS %d  GSM %d\n", r.Sts,
                       BitNames(r.Sts, false).c_str(), r.Rq, BitNames(r.Rq, true).c_str(), r.GPRS,
                       r.GSM);
        std::string flags;
        // Each byte flag counts as set when nonzero, and is listed in this fixed order.
        for (const auto& [value, name] :
             std::initializer_list<std::pair<uint8_t, const char*>>{{r.CallActive, "CallActive"},
                                                                    {r.LoggedOn, "LoggedOn"},
                                                                    {r.GprsOn, "GprsOn"},
                                                                    {r.PppUp, "PppUp"},
                                                                    {r.Dialing, "Dialing"},
                                                                    {r.Connected, "Connected"},
                                                                    {r.OnLine, "OnLine"},
                                                                    {r.Voice, "Voice"},
                                                                    {r.Visible, "Visible"},
                                                                    {r.Internet, "Internet"},
                                                                    {r.SocketUDP, "SocketUDP"}}) {
            if (value != 0) {
                flags += flags.empty() ? "" : " ";
                flags += name;
            }
        }
        // The casts match the %u conversions whatever the field types are.
        text += Format("           flags [%s]  ScriptPos %u  TxMark %u  RxMark %u\n",
                       flags.empty() ? "-" : flags.c_str(), unsigned(r.ScriptPos),
                       unsigned(r.TxMark), unsigned(r.RxMark));
        text += Format("           ModuleIP %s  ModuleIP2 %s  ServerIP %s  LocalIP %s\n",
                       DottedIp(r.ModuleIP).c_str(), DottedIp(r.ModuleIP2).c_str(),
                       DottedIp(r.ServerIP).c_str(), DottedIp(r.LocalIP).c_str());
        text += Format("           VoiceNumber \"%s\"  DataNumber \"%s\"  CallerId \"%s\"\n",
                       Field(r.VoiceNumber, sizeof r.VoiceNumber).c_str(),
                       Field(r.DataNumber, sizeof r.DataNumber).c_str(),
                       Field(r.CallerId, sizeof r.CallerId).c_str());
        // This is the last line of a channel; the next record, or the end, follows.
        text += Format("           StatusText \"%s\"  RequestLen %d  ReplyLen %d\n",
                       Field(r.StatusText, sizeof r.StatusText).c_str(), r.RequestLen, r.ReplyLen);
    }
    // Every line ends with a newline, so the caller can print the text as it stands.
    return text;
}

} // namespace vx::stat
