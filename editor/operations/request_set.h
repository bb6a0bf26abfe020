#pragma once

#include "common/framing/rtu.h"
#include "editor/model/catalogue.h"
#include "editor/operations/exchange_host.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vx {

// Payloads of the module protocol (first byte: function code).
namespace payload {
inline constexpr std::array<uint8_t, 9> kLinkStart = {0x42, 0x63, 0x83, 0x62, 0x63,
                                                      0x81, 0x50, 0xCF, 0x63};
inline constexpr std::array<uint8_t, 3> kBreak = {0x71, 0x00, 0x80};
inline constexpr std::array<uint8_t, 3> kStatus = {0x71, 0x01, 0x0E};
inline constexpr std::array<uint8_t, 3> kSerial = {0x71, 0x01, 0x00};
inline constexpr std::array<uint8_t, 3> kConfigId = {0x71, 0x01, 0x02};
inline constexpr std::array<uint8_t, 3> kConfigDate = {0x71, 0x01, 0x03};
inline constexpr std::array<uint8_t, 3> kAccess = {0x71, 0x00, 0x05};
inline constexpr std::array<uint8_t, 3> kConfirm = {0x71, 0x00, 0x06};
inline constexpr std::array<uint8_t, 3> kRunStop = {0x71, 0x00, 0x07};
inline constexpr std::array<uint8_t, 3> kClear = {0x71, 0x00, 0x08};
inline constexpr uint8_t kRow = 0x73;
inline constexpr size_t kRowRecord = 25;
inline constexpr uint16_t kEmptyFunction = 0xFFFF;
} // namespace payload

// Result codes of an exchange step (a positive value is a reply length).
inline constexpr int16_t kResultTimeout = -2;
inline constexpr int16_t kResultLost = -3;
inline constexpr int16_t kResultNoParameters = -4;
inline constexpr int16_t kResultAccessFailure = static_cast<int16_t>(0xFF60);

// The 25-byte program row record.
std::array<uint8_t, payload::kRowRecord> BuildRowRecord(const EncodedRow& row);
// Reads a row record; false unless it is 25 bytes starting 0x73.
bool ParseRowRecord(std::span<const uint8_t> bytes, EncodedRow& row);
// The end-of-program record after `rows` rows; a locked program has 0xFFFFFFFF as condition.
std::array<uint8_t, payload::kRowRecord> EndOfProgram(uint16_t rows, bool locked);

// A 2-byte reply with bit 7 of the first byte set.
bool IsErrorReply(std::span<const uint8_t> reply);
// "ERR%02X" of the result's low byte.
std::string ErrorKey(int16_t result);
// "unexpected data " and up to 100 bytes as "%02X " each.
std::string UnexpectedDataText(std::span<const uint8_t> reply);

// The request set: every exchange with the module passes through SendRequest and PollReply;
// PrepareAccess builds the password-bearing payloads. Runs on the thread of its host.
class ModuleLink {
public:
    static constexpr int kWaitSliceMs = 440;
    static constexpr int kPauseMs = 1;
    static constexpr size_t kAccessBuffer = 64;
    static constexpr size_t kPasswordMax = 32;

    enum Buffer { Access = 0, Confirm, Stop, Run, ClearSpaces, BufferCount };

    ModuleLink(ExchangeHost& host, ExchangeState state, ChannelPort& port);

    // The selected module: its address text and configuration password.
    void SetModule(std::string ip, std::string password);
    const std::string& ModuleIp() const { return ip_; }

    int16_t SendRequest(const uint8_t* data, uint16_t length, bool wait);
    template <size_t N> int16_t SendRequest(const std::array<uint8_t, N>& data, bool wait) {
        return SendRequest(data.data(), static_cast<uint16_t>(N), wait);
    }
    // Channel 1: one reply into `reply` (the channel's buffer): a length >= 1, 0 (one wait
    // step done), -1 (time-out in the table) or -2 (nothing outstanding).
    int16_t PollReply(uint8_t* reply, uint32_t* tag = nullptr);
    int16_t PrepareAccess(const std::array<uint8_t, 3>& prefix);
    // Lets the host handle its messages, then waits until the engine completed something
    // (reply, time-out) for at most 440 ms.
    void WaitStep();

    // The password-bearing payloads built by PrepareAccess.
    uint8_t* Payload(Buffer which) { return buffers_[size_t(which)].data(); }
    // The clearing payload's mask byte.
    void SetSpaceMask(uint8_t mask) { buffers_[ClearSpaces][3] = mask; }

    // The channel record and table of the channel in use (null when not reachable).
    _F_TxRx_mapping* Record();
    TOrv_GPRS* Table();
    // The reply bytes of the channel record, bounded by its buffer.
    std::span<const uint8_t> Reply();
    // Neither the link is up nor the socket mode set: the connection is lost.
    bool LinkDown();

    ExchangeHost& Host() { return host_; }
    ExchangeState& State() { return state_; }
    ChannelPort& Port() { return port_; }
    int Channel() const { return *state_.ChannelIndex; }
    // The text with its "%d" replaced by the value, through TraceLog.
    void Trace(std::string_view format, int value);

private:
    bool StepDone();
    int16_t SendRS(const uint8_t* data, uint16_t length);
    int16_t SendUDP(const uint8_t* data, uint16_t length, bool wait);
    // Tests a reply against the three identity shapes; sets the matching mark.
    void TakeIdentity(std::span<const uint8_t> reply);

    ExchangeHost& host_;
    ExchangeState state_;
    ChannelPort& port_;
    TOrv_RTU rtu_;
    std::string ip_;
    std::string password_;
    std::array<std::array<uint8_t, kAccessBuffer>, BufferCount> buffers_{};
    std::array<uint8_t, 5> key_{};
    std::array<bool, 3> marks_{};
};

} // namespace vx
