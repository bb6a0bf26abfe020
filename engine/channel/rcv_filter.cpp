/*
 * Reads one received text for modem result codes and unsolicited reports. It keeps the shared
 * channel record and ModemControl in step, and strips the lines the modem thread must not see. It
 * returns panel texts, errors and a disconnect request for the caller to act on. The checks run in
 * a fixed order, and later ones read fields that earlier ones stored in the same call. Record
 * fields are read and written through atomic_ref.
 */
#include "engine/channel/rcv_filter.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vx {

namespace {

constexpr size_t kCallerIdChars = 14;

bool Has(const std::string& text, std::string_view pattern) {
    return text.find(pattern) != std::string::npos;
}

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Writes one byte of the shared record as a single store.
void Store(uint8_t& field, uint8_t value) {
    // A relaxed atomic store keeps concurrent access to the byte free of a data race.
    std::atomic_ref<uint8_t>(field).store(value, std::memory_order_relaxed);
}

uint8_t Load(uint8_t& field) {
    return std::atomic_ref<uint8_t>(field).load(std::memory_order_relaxed);
}

} // namespace

// Erases the whole line holding the first match plus one line break, or one CR LF / LF CR pair.
// For example, "OK\r\nRING\r\nX" becomes "OK\r\nX".
bool RemoveLine(std::string& text, std::string_view pattern) {
    const size_t at = text.find(pattern);
    if (at == std::string::npos) {
        return false;
    }
    size_t begin = at;
    while (begin > 0 && !IsBreak(text[begin - 1])) {
        --begin;
    }
    size_t end = at + pattern.size();
    while (end < text.size() && !IsBreak(text[end])) {
        ++end;
    }
    if (end < text.size()) {
        const char first = text[end++];
        if (end < text.size() && IsBreak(text[end]) && text[end] != first) {
            ++end;
        }
    }
    text.erase(begin, end - begin);
    return true;
}

// Only the first occurrence is removed.
bool RemovePattern(std::string& text, std::string_view pattern) {
    const size_t at = text.find(pattern);
    if (at == std::string::npos) {
        return false;
    }
    text.erase(at, pattern.size());
    return true;
}

RcvEffects FilterReceived(std::string& text, _F_TxRx_mapping& record, ModemControl& modem,
                          std::atomic<int32_t>& step) {
    RcvEffects effects;
    step = 2;
    const bool dialing = Load(record.Dialing) != 0;
    const bool connected = Load(record.Connected) != 0;
    // While dialling, four failure codes end the call; once connected, only NO CARRIER and NO
    // DIALTONE do.
    if ((dialing && (Has(text, "NO CARRIER") || Has(text, "NO DIALTONE") ||
                     Has(text, "NO ANSWER") || Has(text, "BUSY"))) ||
        (connected && (Has(text, "NO CARRIER") || Has(text, "NO DIALTONE")))) {
        Store(record.Dialing, 0);
        Store(record.Connected, 0);
        Store(record.OnLine, 0);
        std::atomic_ref<uint16_t>(record.Sts).store(TXRX_STS_READY);
        effects.panel0.emplace_back("W sieci GSM");
        effects.disconnect = true;
    }

    step = 3;
    // Checked before CONNECT/ASYNC. Clearing Dialing stops the next test from firing on the same
    // text, although "REL ASYNC" contains "ASYNC".
    if (Load(record.Dialing) != 0 && Has(text, "REL ASYNC")) {
        Store(record.Dialing, 0);
        Store(record.Connected, 1);
        Store(record.OnLine, 0);
        Store(record.Voice, 0);
    }
    if (Load(record.Dialing) != 0 && (Has(text, "CONNECT") || Has(text, "ASYNC"))) {
        Store(record.Connected, 1);
        Store(record.OnLine, 1);
        Store(record.Voice, 0);
        effects.panel0.emplace_back("On Line");
        std::atomic_ref<char>(record.StatusText[0]).store('\0');
        Store(record.CallActive, 0);
    }

    step = 4;
    // Only while online; the first "+++" is removed so the modem thread does not see it.
    if (Has(text, "+++") && Load(record.Connected) != 0 && Load(record.OnLine) != 0) {
        RemovePattern(text, "+++");
        modem.HangUp = 1;
    }

    step = 5;
    // ATO goes back online and ATH hangs up; both apply only in command mode, with Connected set
    // and OnLine clear.
    if (Has(text, "ATO") && Load(record.Connected) != 0 && Load(record.OnLine) == 0) {
        RemoveLine(text, "ATO");
        Store(record.OnLine, 1);
        effects.panel0.emplace_back("On Line");
    }

    step = 6;
    if (Has(text, "ATH") && Load(record.Connected) != 0 && Load(record.OnLine) == 0) {
        RemoveLine(text, "ATH");
        modem.HangUp = 1;
    }

    step = 7;
    // Read before the +CGREG/+CGATT/+CGEV checks, so the RING test uses the value from before this
    // text.
    const int16_t gprs = std::atomic_ref<int16_t>(record.GPRS).load();
    step = 8;
    // RING is ignored while packet data is attached (GPRS 1), while connected, or when not logged
    // on.
    if (Has(text, "RING") && gprs != 1 && Load(record.Connected) == 0 &&
        Load(record.LoggedOn) != 0) {
        step = 9;
        RemoveLine(text, "RING");
        effects.panel1.emplace_back("Połączenie przychodzące");
        std::memset(record.CallerId, 0, sizeof record.CallerId);
        // A placeholder until +CLIP supplies a number, possibly later in this same text.
        std::memcpy(record.CallerId, "------", 6);
        modem.Ring = 1;
    }

    step = 10;
    // Copies at most 14 characters between the first two quotes after "+CLIP". A 20-character
    // number keeps its first 14, and empty quotes leave the placeholder.
    if (const size_t clip = text.find("+CLIP");
        clip != std::string::npos && Load(record.Connected) == 0) {
        const size_t open = text.find('"', clip);
        const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close != std::string::npos && close > open + 1) {
            const size_t count = std::min(close - open - 1, kCallerIdChars);
            std::memcpy(record.CallerId, text.data() + open + 1, count);
            record.CallerId[count] = '\0';
        }
    }

    step = 11;
    // The state is the digit right after the first comma on the line, e.g. "+CREG: 0,1" gives 1. A
    // line without a comma only sets LogOn.
    if (const size_t creg = text.find("+CREG"); creg != std::string::npos) {
        size_t at = creg;
        while (at < text.size() && text[at] != ',' && text[at] != '\r') {
            ++at;
        }
        if (at + 1 < text.size() && text[at] == ',' && IsDigit(text[at + 1])) {
            const auto state = static_cast<int16_t>(text[at + 1] - '0');
            if (std::atomic_ref<int16_t>(record.GSM).load() == 1 && state == 0) {
                effects.errors.emplace_back("Wylogowanie z GSM", text);
            }
            std::atomic_ref<int16_t>(record.GSM).store(state);
        }
        RemoveLine(text, "+CREG");
        modem.LogOn = 2;
    }

    step = 12;
    // The state is the last digit on the line, or 1 if there is none, e.g. "+CGREG: 0,5" gives 5.
    if (const size_t cgreg = text.find("+CGREG"); cgreg != std::string::npos) {
        size_t end = cgreg;
        while (end < text.size() && text[end] != '\r') {
            ++end;
        }
        int16_t state = 1;
        for (size_t at = end; at > cgreg; --at) {
            if (IsDigit(text[at - 1])) {
                state = static_cast<int16_t>(text[at - 1] - '0');
                break;
            }
        }
        std::atomic_ref<int16_t>(record.GPRS).store(state);
        RemoveLine(text, "+CGREG");
        modem.LogOn = 2;
    }

    step = 13;
    // The state is the first digit after "+CGATT" on its line, or 0 if there is none, e.g.
    // "+CGATT: 1" gives 1.
    if (const size_t cgatt = text.find("+CGATT"); cgatt != std::string::npos) {
        int16_t state = 0;
        for (size_t at = cgatt + 6; at < text.size() && !IsBreak(text[at]); ++at) {
            if (IsDigit(text[at])) {
                state = static_cast<int16_t>(text[at] - '0');
                break;
            }
        }
        std::atomic_ref<int16_t>(record.GPRS).store(state);
        RemoveLine(text, "+CGATT");
        modem.LogOn = 2;
    }

    step = 14;
    // Any +CGEV report sets GPRS to 0.
    if (Has(text, "+CGEV")) {
        std::atomic_ref<int16_t>(record.GPRS).store(0);
    }

    step = 15;
    // Uses GPRS as updated above, so a +CGATT: 1 in the same text already counts. Only the first
    // RING line is removed.
    if (Has(text, "RING") && Has(text, "\"IP\"") &&
        std::atomic_ref<int16_t>(record.GPRS).load() == 1) {
        RemoveLine(text, "RING");
    }
    return effects;
}

} // namespace vx
