#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vx {

// A serial device the settings dialog offers beside a COM number.
struct SerialDevice {
    std::string path;        // /dev/ttyUSB0, /dev/serial/by-id/usb-...
    std::string description; // maker and product from the device's USB entry, if any
};

// The serial devices present: /dev/ttyS* that answer as a port, /dev/ttyUSB*, /dev/ttyACM*
// and the links under /dev/serial/by-id, each with the USB description sysfs gives.
// The roots are parameters so that a test can lay out its own tree.
std::vector<SerialDevice> ListSerialDevices(const std::filesystem::path& dev = "/dev",
                                            const std::filesystem::path& sys = "/sys/class/tty");

} // namespace vx
