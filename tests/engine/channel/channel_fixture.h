#pragma once

#include "common/services/log.h"
#include "common/services/settings.h"
#include "engine/channel/txrx_wnd.h"
#include "tests/common/comm/pty_pair.h"
#include "tests/support/shared_home.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace vx::test {

// A channel window in this process with its own settings folder; serial ports are
// pseudo-terminals whose master side the test plays.
class ChannelFixture : public testing::Test {
protected:
    ChannelFixture() {
        // The window's texts in the first language of a copy of the shipped file (choosing a
        // language writes into the file).
        setenv("LC_ALL", "C", 1);
        std::filesystem::copy_file(SourceDir() / "data" / "VXdll.VXl", dir.path() / "VXdll.VXl");
        setenv("VX_LANG_DIR", dir.path().c_str(), 1);
        INIT_KEY();
        SetLogFiles((dir.path() / "Log.Txt").string(), (dir.path() / "Error.Txt").string(),
                    (dir.path() / "RxData.Txt").string());
        SET_INT_KEY("Settings", "RS_Com", 0);
        SET_INT_KEY("Settings", "ModemCom", 0);
    }
    ~ChannelFixture() override {
        for (auto& channel : channels) {
            channel.reset();
        }
        SetLogFiles("", "", "");
    }

    // COM<port> is the pty.
    void UsePort(int port, const PtyPair& pty) {
        SET_KEY("Settings", ("ComDevice" + std::to_string(port)).c_str(), pty.path().c_str());
    }

    TTxRxFrm& Open(int index) {
        records[size_t(index)] = std::make_unique<_F_TxRx_mapping>();
        channels[size_t(index)] =
            std::make_unique<TTxRxFrm>(0, index, records[size_t(index)].get());
        return *channels[size_t(index)];
    }

    // Runs the event loop until the condition holds (true) or the limit passed (false).
    template <typename Condition> static bool Pump(Condition condition, int limitMs = 15000) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > limitMs) {
                return false;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    std::string ErrorFile() const { return ReadFileBytes(dir.path() / "Error.Txt"); }

    SharedHome home;
    TempDir dir;
    std::array<std::unique_ptr<_F_TxRx_mapping>, 3> records;
    std::array<std::unique_ptr<TTxRxFrm>, 3> channels;
};

} // namespace vx::test
