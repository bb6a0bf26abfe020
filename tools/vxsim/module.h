#pragma once

#include "tools/vxsim/module_state.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx::sim {

// Error codes the module answers with (the second byte of an error reply).
enum ModuleError : uint8_t {
    kUnknownCommand = 0x01,
    kBadValue = 0x03,
    kBadLength = 0x10,
    kUnknownSubfunction = 0x11,
    kWrongPassword = 0x15,
    kIncompleteProgram = 0x22,
    kAccessFailure = 0x60,
    kBadRowNumber = 0x61,
    kBadInstruction = 0x62,
    kReadLocked = 0x63,
};

// The module's side of the request set: one request payload in, one reply payload out, and
// the session state between them (access granted, a program being written).
class Module {
public:
    explicit Module(ModuleState state);

    struct Result {
        std::vector<uint8_t> reply; // empty: nothing to answer
        bool stateChanged = false;  // something the state file keeps has changed
    };

    // linkStartFrame: the RS frame carried flag 0 (on UDP: the payload is the link start).
    Result Handle(std::span<const uint8_t> payload, bool linkStartFrame);

    const ModuleState& state() const { return state_; }
    ModuleState& state() { return state_; }
    bool accessGranted() const { return access_; }

private:
    enum class Write { Idle, Collecting, Ended, Committed };

    Result Services(std::span<const uint8_t> p);
    Result Rows(std::span<const uint8_t> p);
    Result ReadRow(std::span<const uint8_t> p);
    Result WriteRow(std::span<const uint8_t> p);
    Result PasswordBearing(std::span<const uint8_t> p, size_t prefix);
    bool PasswordOk(std::span<const uint8_t> scrambled) const;
    void ResetWrite();

    ModuleState state_;
    bool access_ = false;
    Write write_ = Write::Idle;
    std::vector<ProgramRow> pending_;
    bool pendingLock_ = false;
};

std::vector<uint8_t> ErrorReply(uint8_t function, uint8_t code);

} // namespace vx::sim
