#include "common/platform/notifier.h"
#include "common/services/settings.h"

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// A message box that, like the GUI notifier on a worker thread, waits until the GUI thread
// has shown and closed it. It gives up after a long time so that a fault fails the test
// instead of hanging it.
class WaitingBox {
public:
    WaitingBox() {
        vx::SetNotifier([this](const std::string& caption, const std::string&, vx::NotifyIcon) {
            std::unique_lock lock(mutex_);
            caption_ = caption;
            shown_ = true;
            changed_.notify_all();
            if (!changed_.wait_for(lock, 20s, [this] { return closed_; })) {
                gaveUp_ = true;
            }
        });
    }
    ~WaitingBox() { vx::SetNotifier({}); }
    WaitingBox(const WaitingBox&) = delete;
    WaitingBox& operator=(const WaitingBox&) = delete;

    bool WaitShown() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [this] { return shown_; });
    }
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    bool GaveUp() {
        std::lock_guard lock(mutex_);
        return gaveUp_;
    }
    std::string Caption() {
        std::lock_guard lock(mutex_);
        return caption_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string caption_;
    bool shown_ = false;
    bool closed_ = false;
    bool gaveUp_ = false;
};

TEST(SettingsThreads, AFailingCodedReadLeavesTheStoreFreeWhileItsBoxWaits) {
    const vx::test::TempHome home;
    INIT_KEY();
    ASSERT_TRUE(SET_CODE_KEY("Settings", "PPPpass", "tajne", vx::kStorePassPhrase));
    WaitingBox box;

    // A worker thread reads a coded value with a pass phrase that does not fit it.
    auto worker = std::async(std::launch::async, [] {
        std::array<char, 16> text{};
        return GET_CODE_KEY("Settings", "PPPpass", "def", text.data(), text.size() - 1,
                            "wrong pass");
    });
    ASSERT_TRUE(box.WaitShown());

    // The GUI thread reads a setting before it gets round to the box.
    const int modem = GET_INT_KEY("Settings", "ModemCom", 0);
    box.Close();

    EXPECT_FALSE(worker.get());
    EXPECT_FALSE(box.GaveUp()) << "the GUI thread waited for the store while the box waited";
    EXPECT_EQ(modem, 1);
    EXPECT_EQ(box.Caption(), "CryptDecrypt()");
}

} // namespace
