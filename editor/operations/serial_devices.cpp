/*
 * Lists the serial devices offered in the settings dialog by scanning the dev directory. ttyUSB*
 * and ttyACM* entries are taken as found, while ttyS* entries are kept only when opening them and
 * asking TIOCGSERIAL reports a known UART type. Each device's description comes from walking up
 * from its sysfs device entry to the first folder holding a product file. The direct devices,
 * sorted by path, come first. The by-id links follow, sorted on their own, each described through
 * the tty its link resolves to.
 */
#include "editor/operations/serial_devices.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vx {

namespace {

namespace fs = std::filesystem;

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Maker and product of the USB device above the tty's device entry.
std::string UsbDescription(const fs::path& sys, const std::string& name) {
    std::error_code error;
    fs::path at = fs::canonical(sys / name / "device", error);
    // At most four folders are tried: the canonical device folder and three parents. The walk
    // stops early when canonical fails or the root is reached.
    for (int up = 0; !error && up < 4 && !at.empty() && at != at.root_path(); ++up) {
        const std::string product = FirstLine(at / "product");
        if (!product.empty()) {
            const std::string maker = FirstLine(at / "manufacturer");
            return maker.empty() ? product : maker + " " + product;
        }
        at = at.parent_path();
    }
    return {};
}

// A built-in port answers when the driver reports a UART behind it.
bool PortAnswers(const fs::path& device) {
    // O_NONBLOCK keeps open from waiting on modem lines, and O_NOCTTY keeps the port from becoming
    // the controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    serial_struct info{};
    // A failing ioctl, as on a tty that is not a serial driver, counts as no answer just like
    // PORT_UNKNOWN.
    const bool answers = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return answers;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

std::vector<SerialDevice> ListSerialDevices(const fs::path& dev, const fs::path& sys) {
    std::vector<SerialDevice> devices;
    // The error_code overloads are used, so a missing dev folder gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dev, error)) {
        const std::string name = entry.path().filename().string();
        const bool usb = StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM");
        if (usb || (StartsWith(name, "ttyS") && PortAnswers(entry.path()))) {
            devices.push_back({entry.path().string(), UsbDescription(sys, name)});
        }
    }
    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return a.path < b.path; });
    std::vector<SerialDevice> links;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(dev / "serial" / "by-id", error)) {
        // When the link cannot be resolved, it is still listed, with an empty description.
        const fs::path target = fs::canonical(entry.path(), error);
        const std::string description =
            error ? std::string() : UsbDescription(sys, target.filename().string());
        links.push_back({entry.path().string(), description});
    }
    std::sort(links.begin(), links.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return a.path < b.path; });
    // The by-id links are appended after the direct devices, so a device can appear twice: once as
    // /dev/ttyUSB0 and once through its link.
    devices.insert(devices.end(), links.begin(), links.end());
    return devices;
}

} // namespace vx
