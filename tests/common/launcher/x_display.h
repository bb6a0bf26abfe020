#pragma once

#include <string>
#include <sys/types.h>

namespace vx::test {

// A private X server (Xvfb) for one test program; DISPLAY names it while the object lives.
class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool Running() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

} // namespace vx::test
