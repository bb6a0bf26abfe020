#pragma once

#include "tests/support/temp_home.h"

namespace vx::test {

// Removes what a test left in shared memory under the current VX_HOME.
void RemoveSharedObjects();

// A settings folder of its own whose shared objects go with it.
class SharedHome {
public:
    SharedHome() = default;
    ~SharedHome() { RemoveSharedObjects(); }
    SharedHome(const SharedHome&) = delete;
    SharedHome& operator=(const SharedHome&) = delete;

private:
    TempHome home_;
};

} // namespace vx::test
