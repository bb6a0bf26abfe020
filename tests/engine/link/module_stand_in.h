#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vx::test {

// A module on a loopback UDP socket: answers every request frame with a 25-byte reply of the
// same id (or keeps silent), and counts how often each id arrived.
class ModuleStandIn {
public:
    ModuleStandIn(const std::string& address, uint16_t port, bool answer = true);

    // Before its first answer the module sends a datagram of its own (Kind 0, id 0x4242).
    void SendOwnDatagramFirst() { fOwnDue = true; }
    // The header-only acknowledgements (Kind 0, Length 0) that came, by id.
    int Acknowledgements(uint16_t id);
    ~ModuleStandIn();

    uint16_t Port() const { return fPort; }
    int Total() const { return fTotal; }
    int MaxRepeats();

private:
    void Run();

    int fSocket = -1;
    uint16_t fPort = 0;
    bool fAnswer;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fOwnDue{false};
    std::map<uint16_t, int> fAcks;
    std::atomic<int> fTotal{0};
    std::mutex fLock;
    std::map<uint16_t, int> fCounts;
    std::thread fThread;
};

} // namespace vx::test
