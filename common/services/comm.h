#pragma once

#include "common/platform/event.h"
#include "common/platform/worker_thread.h"
#include "common/services/comm_line.h"
#include "common/vx0_export.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class QWidget;
class TOrv_Queue;

// The serial port COM<n>: a thread that owns the device, reads what arrives and hands it on
// through two queues (RS frames into the frame queue, or every block into the raw queue
// while a packet-data connection is open) and writes what the engine gives it. COM<n> is
// the device named by Settings\ComDevice<n>, else /dev/ttyS<n-1>; the device is opened
// exclusively. Finished() (of the thread) is set after the loop has ended and the port is
// closed.
class VX0_API TComm final : public vx::WorkerThread {
public:
    static constexpr size_t kBufferSize = 4096;
    static constexpr int kPollMs = 50;

    // Opens the port at 9600 baud, 8N1. `alive`, `step` and `rawMode` belong to the owner
    // and outlive this object; `rawMode` is read as a single byte. The failure windows are
    // top-level, so `owner` only names who asked.
    TComm(QWidget* owner, int port, std::atomic<uint8_t>* alive, std::atomic<int32_t>* step,
          uint8_t* rawMode, bool createSuspended = true);
    ~TComm() override;

    // Opens and configures the port; true when it is open.
    bool InitComm(int port, int baud, char parity, int data, int stop);
    void DeinitComm();
    // Takes up to 4096 bytes for writing: true when taken (or dropped because the port is
    // not open), false while an earlier block is still being written.
    bool Write(const void* data, size_t length);
    // Drops a block not yet written.
    void ClearPending();

    // Set by the owner before the thread is resumed.
    TOrv_Queue* RtQueue = nullptr; // frames
    TOrv_Queue* GiQueue = nullptr; // raw blocks

    std::atomic<uint8_t> WritePending{0};
    std::atomic<uint8_t> Active{0};
    std::atomic<uint8_t> Opened{0};
    std::atomic<uint8_t> InitFailed{0};
    std::atomic<uint8_t> InfoShown{0};
    // The device went away or refused a write while open; reported once and closed.
    std::atomic<uint8_t> Lost{0};
    // Signalled whenever a pending block has been written completely (or dropped).
    vx::Event WriteDone;

    int Port() const { return line_.port; }
    // "COM<n>".
    const std::string& PortName() const { return portName_; }
    const std::string& DevicePath() const { return device_; }
    std::string SettingsText() const { return line_.SettingsText(); }

protected:
    void Execute() override;

private:
    void Reading();
    void Writing();
    void GiAdd();
    void RtAdd();
    void RtAddI();
    // Waits up to one poll period for bytes, room to write, a new block or the quiet end.
    void WaitForPort();
    void ReportLost(const char* what, int error);
    void ShowInfo(const std::string& caption, const std::vector<std::string>& lines);
    int64_t NowMs() const;

    std::atomic<uint8_t>* alive_;
    std::atomic<int32_t>* step_;
    uint8_t* rawMode_;

    vx::CommLine line_;
    std::string portName_;
    std::string device_;
    int fd_ = -1;
    int wakeFd_ = -1;
    bool hangUp_ = false;
    bool haveCounters_ = false;
    vx::LineCounters counters_;
    vx::LineErrorFilter errors_;
    vx::RsCollector frame_;

    std::mutex writeLock_; // the write buffer between Write and the thread
    uint8_t writeBuffer_[kBufferSize] = {};
    size_t pendingLength_ = 0;
    uint8_t readBuffer_[kBufferSize] = {};
    size_t lastRead_ = 0;
};

namespace vx {

// Shows a port failure in an information window (caption, up to four lines) that closes
// itself after 2500 ms; from any thread, without waiting.
VX0_API void ShowCommInfo(const std::string& caption, const std::vector<std::string>& lines);

} // namespace vx
