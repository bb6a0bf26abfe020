#pragma once

// Layout of the engine's shared blocks: the user block "F_Log" and the channel blocks
// "F_TxRx0".."F_TxRx2". Every process that maps them (the engine, the editor, vxstat) uses
// these records; they are plain little-endian data with fixed offsets.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr int TXRX_CHANNELS = 3;
inline constexpr size_t TXRX_SHMEM = 16384;
inline constexpr size_t LOG_SHMEM = 384;
inline constexpr const char* LOG_MAPPING_NAME = "F_Log";
inline constexpr const char* TXRX_MAPPING_FORMAT = "%s%d";
inline constexpr const char* TXRX_MAPPING_BASE = "F_TxRx";

// One process that has the engine attached; kept so that a block left behind by processes
// that died without detaching is recognised and initialised afresh.
struct _F_Log_process {
    int32_t Pid;        // 0 = free entry
    uint32_t StartTime; // clock ticks since boot (low 32 bits), tells a reused pid apart
};

inline constexpr int LOG_MAX_PROCESSES = 32;

// The user block "F_Log" (LogMapp).
struct _F_Log_mapping {
    int32_t Level;     // access level: 0 full rights, 1 no configuration, 2 no new/save
    char UserName[14]; // zero terminated
    uint8_t Reserved1[50];
    int32_t AttachCount; // processes that have the engine attached
    uint8_t Lock[24];    // kept free; attach and detach lock a file in VX_HOME instead
    uint8_t Reserved2[32];
    _F_Log_process Processes[LOG_MAX_PROCESSES];
};

// The record at the start of each channel block (TxRxMapp[n], TrMapp).
struct _F_TxRx_mapping {
    uint32_t Owner;     // first owner's window handle, 0xFFFFFFFF = no window, 0 = free
    uint32_t Owner2;    // second owner, 0 = none
    uint32_t Form;      // handle of the channel's monitor window in its own process, 0 = none
    uint32_t NotifyWnd; // the editor's window to notify
    uint32_t DoneEvent; // event ids (see TXRX_EVENT_DONE), the same in every process
    uint32_t DoneEvent2;
    uint32_t ModemEvent;
    uint8_t Lock[24];   // kept zero; the channel lock lives in the monitor window
    char EventName[12]; // "TxRxEv<n>"
    uint16_t Sts;       // status word, TXRX_STS_*
    uint16_t Rq;        // request word, TXRX_RQ_*
    int16_t GPRS;       // packet-network state: 1 attached, 2 searching
    int16_t GSM;        // GSM registration: 1 registered, 2 searching
    uint8_t Reserved1[8];
    uint32_t ModuleIP; // IPv4 addresses as numbers a*2^24 + b*2^16 + c*2^8 + d
    uint32_t ModuleIP2;
    uint32_t ServerIP;
    uint32_t LocalIP;
    uint16_t ScriptPos;
    uint8_t CallActive;
    uint8_t LoggedOn;
    uint8_t GprsOn;
    uint8_t PppUp;
    uint8_t Reserved2;
    uint8_t Dialing;
    uint8_t Connected;
    uint8_t OnLine;
    uint8_t Voice;
    uint8_t Visible;
    uint8_t Internet;
    uint8_t SocketUDP;
    char VoiceNumber[16];
    char DataNumber[16];
    char CallerId[16];
    uint8_t Reserved3[48];
    char StatusText[32];
    uint8_t Request[4096];
    uint8_t Reply[4098];
    int32_t ReplyLen;
    int32_t RequestLen;
    uint8_t TxMark;
    uint8_t RxMark;
    uint8_t Reserved4[2];
};

static_assert(sizeof(_F_TxRx_mapping) == 0x20FC);
static_assert(sizeof(_F_TxRx_mapping) <= TXRX_SHMEM);
static_assert(sizeof(_F_Log_mapping) == LOG_SHMEM);

// Status word bits.
inline constexpr uint16_t TXRX_STS_BUSY = 0x0001;
inline constexpr uint16_t TXRX_STS_VOICE = 0x0008;
inline constexpr uint16_t TXRX_STS_REPLY = 0x0010;
inline constexpr uint16_t TXRX_STS_READY = 0x0020;

// Request word bits.
inline constexpr uint16_t TXRX_RQ_RS = 0x0040;
inline constexpr uint16_t TXRX_RQ_PPP_LOGOUT = 0x0080;
inline constexpr uint16_t TXRX_RQ_PPP_LOGIN = 0x0100;
inline constexpr uint16_t TXRX_RQ_GPRS_CLOSE = 0x0200;
inline constexpr uint16_t TXRX_RQ_GPRS_OPEN = 0x0400;
inline constexpr uint16_t TXRX_RQ_HANGUP = 0x1000;
inline constexpr uint16_t TXRX_RQ_DIAL_VOICE = 0x2000;
inline constexpr uint16_t TXRX_RQ_DIAL_DATA = 0x4000;

// The event fields hold ids instead of process-local handles: the kind in the upper byte,
// the number of the event's name in the lower. Any process opens the event by that name.
inline constexpr uint32_t TXRX_EVENT_DONE = 0x0100;  // | n      -> "TxRxEv<n>"
inline constexpr uint32_t TXRX_EVENT_MODEM = 0x0200; // | n + 1  -> "EvModem<n+1>"

namespace vx {

// "F_TxRx<n>".
inline std::string TxRxMappingName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, TXRX_MAPPING_FORMAT, TXRX_MAPPING_BASE, index);
    return name;
}

// The name of the event an id stands for; empty for an unknown id.
inline std::string EngineEventName(uint32_t id) {
    char name[16];
    const unsigned number = id & 0xFFu;
    switch (id & ~0xFFu) {
    case TXRX_EVENT_DONE:
        std::snprintf(name, sizeof name, "%s%u", "TxRxEv", number);
        return name;
    case TXRX_EVENT_MODEM:
        std::snprintf(name, sizeof name, "%s%u", "EvModem", number);
        return name;
    default:
        return {};
    }
}

inline constexpr uint32_t DoneEventId(int index) {
    return TXRX_EVENT_DONE | uint32_t(index);
}
inline constexpr uint32_t ModemEventId(int index) {
    return TXRX_EVENT_MODEM | uint32_t(index + 1);
}

// The modem thread's poll multiplier for a time-out factor: 1 for 1.0, else 3 x factor.
inline int ModemPollMultiplier(double factor) {
    return factor == 1.0 ? 1 : static_cast<int>(3.0 * factor);
}

} // namespace vx
