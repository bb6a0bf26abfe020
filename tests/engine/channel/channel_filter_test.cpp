/*
 * Tests FilterReceived, which takes text received on a modem channel, edits it in place, updates
 * the channel record and modem control, and returns effects such as a disconnect flag, panel texts
 * and errors. Run rebuilds the record and modem control from a Flags set before each call, so
 * every check reads only the state that call left. Each test then compares the remaining text, the
 * record fields, the modem fields and the returned effects. The last test covers RemoveLine on its
 * own.
 */
#include "engine/channel/rcv_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using vx::FilterReceived;
using vx::RcvEffects;

// The record fields the filter reads as channel state. The all-zero defaults describe a channel
// that is not dialling, not connected and not logged on.
struct Flags {
    uint8_t dialing = 0, connected = 0, onLine = 0, loggedOn = 0;
    int16_t gprs = 0, gsm = 0;
};

// FilterReceived edits its string argument, so the text kept here is what is left after filtering.
struct Outcome {
    std::string text;
    RcvEffects effects;
};

class FilterTest : public testing::Test {
protected:
    // CallActive is 1 and StatusText is non-empty before each call so a test can see whether the
    // filter clears them, as the CONNECT case does. The step counter is the only state shared
    // between calls.
    Outcome Run(const std::string& received, const Flags& flags) {
        record = std::make_unique<_F_TxRx_mapping>();
        modem = std::make_unique<vx::ModemControl>();
        record->Dialing = flags.dialing;
        record->Connected = flags.connected;
        record->OnLine = flags.onLine;
        record->LoggedOn = flags.loggedOn;
        record->GPRS = flags.gprs;
        record->GSM = flags.gsm;
        record->CallActive = 1;
        std::strcpy(record->StatusText, "Nawiązanie");
        Outcome outcome{received, {}};
        outcome.effects = FilterReceived(outcome.text, *record, *modem, step);
        return outcome;
    }

    // Kept after Run returns so the test body can inspect what the filter changed.
    std::unique_ptr<_F_TxRx_mapping> record;
    std::unique_ptr<vx::ModemControl> modem;
    std::atomic<int32_t> step{0};
};

TEST_F(FilterTest, CallEndingAndConnectingAnswers) {
    // Not dialing and not connected: nothing happens.
    Outcome idle = Run("\r\nNO ANSWER\r\n", {});
    EXPECT_EQ(idle.text, "\r\nNO ANSWER\r\n");
    EXPECT_FALSE(idle.effects.disconnect);
    EXPECT_EQ(record->Sts, 0);

    // Connected and on line: NO CARRIER counts as a disconnect, clears both flags and sets Sts to
    // ready, but the text itself stays.
    Outcome lost = Run("\r\nNO CARRIER\r\n", {.connected = 1, .onLine = 1});
    EXPECT_TRUE(lost.effects.disconnect);
    EXPECT_EQ(record->Connected, 0);
    EXPECT_EQ(record->OnLine, 0);
    EXPECT_EQ(record->Sts, TXRX_STS_READY);
    EXPECT_EQ(lost.effects.panel0, std::vector<std::string>{"W sieci GSM"});
    EXPECT_EQ(lost.text, "\r\nNO CARRIER\r\n");

    // BUSY ends only a call being dialled.
    EXPECT_FALSE(Run("\r\nBUSY\r\n", {.connected = 1}).effects.disconnect);
    EXPECT_TRUE(Run("\r\nBUSY\r\n", {.dialing = 1}).effects.disconnect);

    Outcome connect = Run("\r\nCONNECT 9600\r\n", {.dialing = 1});
    EXPECT_EQ(record->Connected, 1);
    EXPECT_EQ(record->OnLine, 1);
    EXPECT_EQ(record->CallActive, 0);
    EXPECT_EQ(record->StatusText[0], '\0');
    EXPECT_EQ(connect.effects.panel0, std::vector<std::string>{"On Line"});

    // REL ASYNC ends dialling and on-line mode but keeps the connection.
    Run("\r\nREL ASYNC\r\n", {.dialing = 1, .onLine = 1});
    EXPECT_EQ(record->Dialing, 0);
    EXPECT_EQ(record->Connected, 1);
    EXPECT_EQ(record->OnLine, 0);
}

TEST_F(FilterTest, TypedEscapesWhileConnected) {
    // On line, "+++" is cut out of the data ("data+++more" becomes "datamore") and a hang-up is
    // requested.
    Outcome escape = Run("data+++more", {.connected = 1, .onLine = 1});
    EXPECT_EQ(escape.text, "datamore");
    EXPECT_EQ(modem->HangUp, 1);
    // Off line "+++" is plain data.
    EXPECT_EQ(Run("a+++b", {.connected = 1}).text, "a+++b");
    EXPECT_EQ(modem->HangUp, 0);

    // The whole "ATO\r\n" line is removed ("x\r\nATO\r\ny" becomes "x\r\ny") and the channel goes
    // on line again.
    Outcome resume = Run("x\r\nATO\r\ny", {.connected = 1});
    EXPECT_EQ(resume.text, "x\r\ny");
    EXPECT_EQ(record->OnLine, 1);
    EXPECT_EQ(resume.effects.panel0, std::vector<std::string>{"On Line"});

    Outcome hang = Run("ATH\r", {.connected = 1});
    EXPECT_EQ(hang.text, "");
    EXPECT_EQ(modem->HangUp, 1);
}

TEST_F(FilterTest, RingWithCallerNumber) {
    // Logged on without GPRS: the RING line is removed with its terminator, and the 18-character
    // CLIP number is kept as its first 14 characters, "+4812345678901".
    Outcome ring =
        Run("\r\nRING\r\n\r\n+CLIP: \"+48123456789012345\",145\r\n", {.loggedOn = 1, .gprs = 0});
    EXPECT_EQ(ring.text, "\r\n\r\n+CLIP: \"+48123456789012345\",145\r\n");
    EXPECT_STREQ(record->CallerId, "+4812345678901");
    EXPECT_EQ(modem->Ring, 1);
    EXPECT_EQ(ring.effects.panel1, std::vector<std::string>{"Połączenie przychodzące"});

    // Not logged on: the ring stays and only the caller number is taken.
    Outcome early = Run("RING\r\n+CLIP: \"\",128\r\n", {});
    EXPECT_EQ(early.text, "RING\r\n+CLIP: \"\",128\r\n");
    EXPECT_EQ(modem->Ring, 0);
    EXPECT_EQ(record->CallerId[0], '\0');

    // A network request for a packet context while attached.
    Outcome context = Run("\r\nRING\r\n+CRING: GPRS \"IP\"\r\n", {.loggedOn = 1, .gprs = 1});
    EXPECT_EQ(context.text, "\r\n+CRING: GPRS \"IP\"\r\n");
    EXPECT_EQ(modem->Ring, 0);
}

// Each row gives the received text, the starting flags, the text expected to remain, the GSM and
// GPRS values expected afterwards, and whether an error (a log-out) is reported. For example,
// "+CREG: 1,0" with GSM 1 leaves nothing, sets GSM to 0 and reports an error.
TEST_F(FilterTest, RegistrationReports) {
    struct Case {
        const char* received;
        Flags flags;
        const char* left;
        int16_t gsm, gprs;
        bool loggedOut;
    };
    const Case cases[] = {
        {"\r\n+CREG: 0,1\r\nOK\r\n", {}, "\r\nOK\r\n", 1, 0, false},
        // A report with a single number leaves GSM alone.
        {"\r\n+CREG: 2\r\n", {.gsm = 1}, "\r\n", 1, 0, false},
        {"+CREG: 1,0\r\n", {.gsm = 1}, "", 0, 0, true},
        {"\r\n+CGREG: 0,5\r\nOK\r\n", {}, "\r\nOK\r\n", 0, 5, false},
        {"+CGREG: x\r\n", {}, "", 0, 1, false},
        {"\r\n+CGATT: 1\r\n\r\nOK\r\n", {}, "\r\n\r\nOK\r\n", 0, 1, false},
        {"+CGATT:\r\n", {.gprs = 1}, "", 0, 0, false},
        {"\r\n+CGEV: NW DETACH\r\n", {.gprs = 1}, "\r\n+CGEV: NW DETACH\r\n", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        Outcome outcome = Run(c.received, c.flags);
        EXPECT_EQ(outcome.text, c.left);
        EXPECT_EQ(record->GSM, c.gsm);
        EXPECT_EQ(record->GPRS, c.gprs);
        EXPECT_EQ(!outcome.effects.errors.empty(), c.loggedOut);
        // Every row except the +CGEV one also expects LogOn to be 2.
        if (std::string(c.received).find("+CGEV") == std::string::npos) {
            EXPECT_EQ(modem->LogOn, 2);
        }
    }
}

// A line containing the pattern anywhere goes together with its terminator. "RING\n\rb" becomes
// "b", so "\n\r" counts as one terminator. "x RING y\r\r\n" becomes "\r\n", so only the first "\r"
// is taken. Text without the pattern is left unchanged.
TEST(RemoveLine, TakesTheLineWithItsTerminator) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* left;
    };
    const Case cases[] = {
        {"a\r\nRING\r\nb", "RING", "a\r\nb"}, {"a\nRING\nb", "RING", "a\nb"},
        {"a\r\nRING", "RING", "a\r\n"},       {"RING\n\rb", "RING", "b"},
        {"x RING y\r\r\n", "RING", "\r\n"},   {"none", "RING", "none"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        vx::RemoveLine(text, c.pattern);
        EXPECT_EQ(text, c.left) << c.text;
    }
}

} // namespace
