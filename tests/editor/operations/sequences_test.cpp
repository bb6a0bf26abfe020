/*
 * Drives ModuleSequences end to end against a ScriptedModule on channel 0 and channel 1: writing a
 * program, reading it back, locking, run and stop, clearing, status polling and connecting. Editor
 * is the ProgramSide for the sequences and owns the grid, link, channel fixture and the counters
 * its callbacks fill, so each test reads the outcome from the module, the host's recorded messages
 * and the grid. A module written by one Editor is then read by a second Editor, which is how round
 * trips are checked.
 */
#include "editor/model/program_file.h"
#include "editor/operations/module_sequences.h"
#include "tests/editor/operations/channel_fixture.h"
#include "tests/support/demo_catalogues.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vx::test {
namespace {

// A program of `rows` rows of the demo type: the demo program's lines over and over.
std::string ProgramText(int rows) {
    const char* lines[] = {
        " 0x0000 0x00000001 0x02000010 0x02000011 0x03000000 0x00000000\r\n",
        " 0x0001 0x00000001 0x02000012 0x02000013 0x03000001 0x00000000\r\n",
        " 0x000A 0x00000001 0x05000001 0x00000000 0x05000101 0x08000012\r\n",
    };
    std::string text;
    char counter[16];
    // Rows count from 1 and take lines[r % 3], so row 1 gets the second line, row 2 the third and
    // row 3 the first; the counter prints as 0x0001 and so on.
    for (int r = 1; r <= rows; ++r) {
        std::snprintf(counter, sizeof counter, "0x%04x", r);
        text += counter;
        text += lines[r % 3];
    }
    return text;
}

class Editor : public ProgramSide {
public:
    explicit Editor(int channel, ScriptedModule& module) : port(channel, module) {
        fields.channelIndex = channel;
        link.SetModule("10.1.2.3", module.password);
    }

    void Load(int rows) { LoadProgramText(ProgramText(rows), grid, labels, catalogues); }
    // The dialog is always accepted with dialogMask, the mask Clear then sends.
    bool AskSpaces(uint8_t& mask) override {
        mask = dialogMask;
        return true;
    }
    void RunTagChanged(bool running) override { runTag = running; }
    void ReadStarting() override { ++readsStarted; }
    void ReadEnded() override { ++readsEnded; }

    // Columns 2..7 of a program row.
    std::string Row(int row) const {
        std::string text;
        for (int c = ColCondition; c <= ColResult + 1; ++c) {
            text += grid.Cell(c, row) + "|";
        }
        return text;
    }

    // home is declared first, so the temporary home exists before the other members are built;
    // sequences comes after everything it is given, including this object as the ProgramSide.
    TempHome home;
    StateFields fields;
    RecordingHost host;
    ScriptedChannel port;
    ModuleLink link{host, fields.Pointers(), port};
    ProgramGrid grid;
    Catalogues catalogues = DemoCatalogues();
    LabelBook labels;
    ModelTexts texts;
    ModuleSequences sequences{link, grid, catalogues, labels, texts, *this};
    uint8_t dialogMask = 0;
    bool runTag = false;
    int readsStarted = 0;
    int readsEnded = 0;
};

// The closing request the tests expect at the end of writes and of refused reads.
const Bytes kBreak = {0x71, 0x00, 0x80};

TEST(ReadAndWrite, RoundTripOnBothChannels) {
    for (int channel : {0, 1}) {
        // Zero, three and 1024 rows on each channel; port.reverse is set as in the access test
        // that takes identity replies in any order.
        for (int rows : {0, 3, 1024}) {
            SCOPED_TRACE(std::to_string(channel) + " rows " + std::to_string(rows));
            ScriptedModule module;
            Editor writer(channel, module);
            writer.port.reverse = true;
            writer.Load(rows);
            ASSERT_GT(writer.sequences.Write(false), 0) << writer.host.errors.size();
            EXPECT_TRUE(module.confirmed);
            EXPECT_EQ(module.program.size(), size_t(rows));
            EXPECT_EQ(writer.sequences.RowsTransferred(), rows);
            // After the write the host locks are back to zero, the status budget is 2 and no
            // exchange is left busy.
            EXPECT_EQ(writer.host.locks, 0);
            EXPECT_EQ(writer.fields.statusBudget, 2);
            EXPECT_FALSE(writer.fields.exchangeBusy);
            ASSERT_EQ(writer.host.infos.size(), 1u);
            EXPECT_EQ(writer.host.infos[0], "|Zapis programu|został|zakończony||4000");
            EXPECT_EQ(module.received.back(), kBreak);

            Editor reader(channel, module);
            reader.port.reverse = true;
            // The reader starts with two rows of its own, which the row comparison below catches
            // if the read leaves them behind.
            reader.Load(2);
            ASSERT_GT(reader.sequences.Read(), 0);
            EXPECT_EQ(reader.sequences.RowCount(), rows);
            EXPECT_EQ(reader.host.infos.at(0), "|Odczyt programu|został|zakończony||4000");
            // Compares one row past the last written, where both grids must be empty, but never
            // past row 1024.
            for (int r = 1; r <= rows + 1 && r <= 1024; ++r) {
                ASSERT_EQ(reader.Row(r), writer.Row(r)) << r;
            }
            EXPECT_EQ(reader.readsStarted, 1);
            EXPECT_EQ(reader.readsEnded, 1);
        }
    }
}

TEST(Write, LockedProgramRefusesTheRead) {
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        ScriptedModule module;
        Editor writer(channel, module);
        writer.Load(3);
        ASSERT_GT(writer.sequences.Write(true), 0);
        EXPECT_TRUE(module.locked);
        Editor reader(channel, module);
        // The locked module refuses with 0x63, which comes back as 0x63 - 256.
        EXPECT_EQ(reader.sequences.Read(), 0x63 - 256);
        EXPECT_EQ(reader.host.errors,
                  (std::vector<std::string>{"UWAGA!|Program zabezpieczony przed odczytem"}));
    }
}

// The end-of-program record carries the number of rows sent; the confirmation follows it.
TEST(Write, EndRecordCarriesTheRowCount) {
    ScriptedModule module;
    Editor writer(0, module);
    writer.Load(2);
    ASSERT_GT(writer.sequences.Write(false), 0);
    EXPECT_EQ(module.program.size(), 2u);
    // The last three requests are the end record with row count 2, a request whose byte 2 is 0x06
    // as in the Confirm payload, and kBreak.
    const Bytes& end = module.received[module.received.size() - 3];
    EXPECT_EQ(Bytes(end.begin(), end.begin() + 5), (Bytes{0x73, 0x00, 0x02, 0xFF, 0xFF}));
    EXPECT_EQ(module.received[module.received.size() - 2][2], 0x06);
    // The channel records three multipliers in order; the middle one is 5.0.
    EXPECT_EQ(writer.port.multipliers, (std::vector<double>{1.0, 5.0, 1.0}));
}

TEST(Write, InvalidProgramIsNeverSent) {
    ScriptedModule module;
    Editor writer(1, module);
    writer.Load(2);
    // A function name that the demo catalogue does not know makes row 1 invalid.
    writer.grid.SetCell(ColFunction, 1, "nie ma takiej");
    EXPECT_EQ(writer.sequences.Write(false), ModuleSequences::kNotStarted);
    EXPECT_TRUE(module.received.empty());
    ASSERT_EQ(writer.host.infos.size(), 1u);
    // rfind with start 0 only matches at the front, so this checks that the message begins with
    // this text, row 1 included.
    EXPECT_EQ(writer.host.infos[0].rfind("UWAGA!|Błąd w programie|uniemożliwia|transmisję do "
                                         "modułu|Wiersz 1",
                                         0),
              0u)
        << writer.host.infos[0];
}

TEST(Write, ConfirmationFaults) {
    struct Case {
        uint8_t error;
        bool silent;
        const char* text;
    };
    for (const Case& c : {Case{0x14, false, "UWAGA!|Błąd zapisu w pamieci FLASH"},
                          Case{0, true, "UWAGA!|Błąd ogólny dostępu do programu użytkownika"}}) {
        for (int channel : {0, 1}) {
            SCOPED_TRACE(std::to_string(channel) + c.text);
            ScriptedModule module;
            // 0x14 is answered with the flash write text, a confirmation refused without a reply
            // with the general access text; in both cases the closing break is still sent.
            module.confirmError = c.error;
            module.rejectConfirmSilently = c.silent;
            Editor writer(channel, module);
            writer.Load(2);
            EXPECT_LT(writer.sequences.Write(false), 0);
            EXPECT_FALSE(module.confirmed);
            EXPECT_EQ(writer.host.errors, std::vector<std::string>{c.text});
            EXPECT_EQ(module.received.back(), kBreak);
        }
    }
}

// Wrong password: no row request, but the closing break; an error outside the table: the
// operation's own sentence.
TEST(AccessFaults, PasswordAndUnknownCodes) {
    struct Case {
        uint8_t accessError;
        const char* text;
    };
    for (const Case& c :
         {Case{0x15, "UWAGA!|Niepoprawne hasło"},
          Case{0x04, "UWAGA!|Odczyt programu został\r\nzakończony NIEPOWODZENIEM"}}) {
        for (int channel : {0, 1}) {
            SCOPED_TRACE(std::to_string(channel) + c.text);
            ScriptedModule module;
            // The module holds three rows, so rows could have been asked for had access been
            // granted.
            module.program.resize(3);
            module.accessError = c.accessError;
            Editor reader(channel, module);
            EXPECT_EQ(reader.sequences.Read(), c.accessError - 256);
            EXPECT_EQ(reader.host.errors, std::vector<std::string>{c.text});
            // No request begins with 0x73, the first byte of a row record, so no row was asked
            // for.
            for (const Bytes& request : module.received) {
                EXPECT_NE(request[0], 0x73);
            }
            EXPECT_EQ(module.received.back(), kBreak);
            EXPECT_NE(std::find(reader.host.trace.begin(), reader.host.trace.end(),
                                "Password error code returned"),
                      reader.host.trace.end());
        }
    }
}

TEST(Read, SilentModuleEndsWithTimeoutAndNoClosingBreak) {
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        ScriptedModule writerModule;
        Editor writer(channel, writerModule);
        writer.Load(30);
        ASSERT_GT(writer.sequences.Write(false), 0);
        // silentAfterRows is set only after the write, so the write itself is not affected.
        writerModule.silentAfterRows = 5;
        Editor reader(channel, writerModule);
        EXPECT_EQ(reader.sequences.Read(), kResultTimeout);
        EXPECT_EQ(reader.host.errors,
                  std::vector<std::string>{"UWAGA!|Przekroczenie limitu czasu"});
        // The last request is a row request, so a timeout sends no closing break.
        EXPECT_EQ(writerModule.received.back()[0], 0x73);
        // Rows that came stay in the grid.
        EXPECT_FALSE(reader.grid.Cell(ColFunction, 1).empty());
    }
}

TEST(Read, EmptyRecordLeavesItsRowEmpty) {
    for (int channel : {0, 1}) {
        ScriptedModule module;
        Editor writer(channel, module);
        writer.Load(3);
        ASSERT_GT(writer.sequences.Write(false), 0);
        // emptyRow 1 leaves grid row 2 empty, so the module counts its rows from zero; row 3 after
        // it still matches.
        module.emptyRow = 1;
        Editor reader(channel, module);
        ASSERT_GT(reader.sequences.Read(), 0);
        EXPECT_TRUE(reader.grid.Cell(ColFunction, 2).empty());
        EXPECT_EQ(reader.Row(3), writer.Row(3));
    }
}

TEST(Read, NotConnectedShowsTheWindowAndSendsNothing) {
    ScriptedModule module;
    Editor reader(0, module);
    // With the channel closed the read stops before ReadStarting and before any request.
    reader.fields.channelOpen = false;
    EXPECT_EQ(reader.sequences.Read(), ModuleSequences::kNotStarted);
    EXPECT_EQ(reader.host.infos,
              std::vector<std::string>{
                  "UWAGA!|Moduł telemetryczny|nie jest|połaczony|z kompterem|10000"});
    EXPECT_TRUE(module.received.empty());
    EXPECT_EQ(reader.readsStarted, 0);
}

TEST(RunStop, FlipsTheTagAndReportsFaults) {
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        ScriptedModule module;
        Editor editor(channel, module);
        // RunStop(false) starts the program and RunStop(true) stops it; runTag follows through
        // RunTagChanged and success shows no window.
        EXPECT_GT(editor.sequences.RunStop(false), 0);
        EXPECT_TRUE(module.running);
        EXPECT_TRUE(editor.runTag);
        EXPECT_GT(editor.sequences.RunStop(true), 0);
        EXPECT_FALSE(module.running);
        EXPECT_FALSE(editor.runTag);
        EXPECT_TRUE(editor.host.infos.empty());

        // A wrong password and then silence each give one window with its own text; locks are back
        // at zero after both failures.
        editor.link.SetModule("10.1.2.3", "zle");
        EXPECT_LT(editor.sequences.RunStop(false), 0);
        module.silent = true;
        EXPECT_LT(editor.sequences.RunStop(false), 0);
        EXPECT_EQ(editor.host.infos,
                  (std::vector<std::string>{
                      "UWAGA!|Uruchomienie/zatrzymanie|programu jest|niemożliwe z powodu|BŁĘDNEGO "
                      "HASŁA|10000",
                      "UWAGA!|Uruchomienie/zatrzymanie|programu|zakończyło się|NIEPOWODZENIEM|"
                      "10000"}));
        EXPECT_EQ(editor.host.locks, 0);
    }
}

TEST(Clear, SendsTheMaskOfTheDialog) {
    for (int channel : {0, 1}) {
        for (uint8_t mask : {uint8_t(0), uint8_t(0x44)}) {
            ScriptedModule module;
            Editor editor(channel, module);
            editor.dialogMask = mask;
            EXPECT_GT(editor.sequences.Clear(), 0);
            // The module gets the mask unchanged, 0 included.
            EXPECT_EQ(module.lastMask, mask);
            EXPECT_EQ(editor.host.progress.at(0), "Moduł telemetryczny||Kasowanie||zmiennych");
            EXPECT_TRUE(editor.host.infos.empty());
        }
    }
}

// Channel 0: link start, then status, one per tick; a missing reply greys the lamp.
TEST(StatusPoll, Channel0LampFollowsTheModule) {
    ScriptedModule module;
    Editor editor(0, module);
    // Steps the poll with 2 ms pauses until `statuses` lamps were reported or 2000 steps pass, and
    // says whether they came.
    const auto pollUntil = [&](size_t statuses) {
        for (int i = 0; i < 2000 && editor.host.statuses.size() < statuses; ++i) {
            editor.sequences.PollStep();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return editor.host.statuses.size() >= statuses;
    };
    ASSERT_TRUE(pollUntil(1));
    // Each lamp is a pair: the first follows module.running, the second turns false once the
    // module stays silent.
    EXPECT_EQ(editor.host.statuses[0], std::pair(false, true));
    module.running = true;
    ASSERT_TRUE(pollUntil(2));
    EXPECT_EQ(editor.host.statuses[1], std::pair(true, true));
    module.silent = true;
    ASSERT_TRUE(pollUntil(3));
    EXPECT_EQ(editor.host.statuses[2], std::pair(false, false));
    EXPECT_EQ(module.received[0], Bytes(payload::kLinkStart.begin(), payload::kLinkStart.end()));
    EXPECT_EQ(module.received[1], Bytes(payload::kStatus.begin(), payload::kStatus.end()));
}

TEST(StatusPoll, Channel1AsksTwiceAfterACommand) {
    ScriptedModule module;
    module.running = true;
    Editor editor(1, module);
    ASSERT_GT(editor.sequences.RunStop(true), 0);
    module.received.clear();
    // 300 steps after the stop yield exactly two status requests and two lamps.
    for (int i = 0; i < 300; ++i) {
        editor.sequences.PollStep();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(module.received.size(), 2u);
    ASSERT_EQ(editor.host.statuses.size(), 2u);
    EXPECT_EQ(editor.host.statuses[0], std::pair(false, true));
    // With an exchange marked busy the poll sends nothing, even with a budget of 2.
    editor.fields.exchangeBusy = true;
    editor.fields.statusBudget = 2;
    editor.sequences.PollStep();
    EXPECT_EQ(module.received.size(), 2u);
}

TEST(Connect, TogglesTheChannel) {
    ScriptedModule module;
    Editor editor(1, module);
    editor.fields.channelOpen = false;
    // Connect opens a closed channel and closes an open one, creating and closing the port once
    // each; only the closing reports a lamp, both halves off.
    EXPECT_TRUE(editor.sequences.Connect());
    EXPECT_TRUE(editor.fields.channelOpen);
    EXPECT_TRUE(editor.sequences.Connect());
    EXPECT_FALSE(editor.fields.channelOpen);
    EXPECT_EQ(editor.port.creates, 1);
    EXPECT_EQ(editor.port.closes, 1);
    EXPECT_EQ(editor.host.connections, (std::vector<bool>{true, false}));
    EXPECT_EQ(editor.host.statuses, (std::vector<std::pair<bool, bool>>{{false, false}}));
}

} // namespace
} // namespace vx::test
