#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vx::test {

// A running modemsim with a transcript and a control FIFO in a folder of the caller's choice.
// The destructor ends it with SIGTERM and waits for it.
class ModemSim {
public:
    ModemSim(const std::string& folder, const std::vector<std::string>& args);
    ~ModemSim();
    ModemSim(const ModemSim&) = delete;
    ModemSim& operator=(const ModemSim&) = delete;

    bool Started() const { return !slave_.empty(); }
    const std::string& SlavePath() const { return slave_; }
    // Writes one action line into the control FIFO and waits until modemsim took it.
    void Act(const std::string& action) const;
    std::string Transcript() const;
    // Waits until the transcript holds the text; false after the time-out.
    bool WaitTranscript(const std::string& text,
                        std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // Ends it with SIGTERM and returns its exit code (-1 when it did not exit normally).
    int Stop();

private:
    pid_t pid_ = -1;
    std::string slave_;
    std::string transcript_;
    std::string control_;
};

// The modemsim built next to the test programs.
std::string ModemSimProgram();

// A raw terminal on a pty slave for talking to modemsim directly.
class Terminal {
public:
    explicit Terminal(const std::string& path);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Open() const { return fd_ >= 0; }
    void Send(const std::string& bytes) const;
    // Reads until the received text contains `until` (returns all read so far, including
    // earlier leftovers) or the limit passes.
    std::string ReadUntil(const std::string& until,
                          std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Sends a command and reads until one of the final results.
    std::string Command(const std::string& line);

private:
    int fd_ = -1;
};

} // namespace vx::test
