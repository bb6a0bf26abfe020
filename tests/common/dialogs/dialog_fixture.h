#pragma once

#include "common/services/settings.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vx::test {

// Sets an environment variable for the fixture's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            previous_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// A fresh settings store and a language folder of the test's own (empty: no language file).
class DialogTest : public ::testing::Test {
protected:
    DialogTest() { INIT_KEY(); }

    TempHome home_;
    TempDir languageDir_;
    ScopedEnv languageEnv_{"VX_LANG_DIR", languageDir_.path().string()};
};

// Runs `action` once the modal loop that is about to start is running.
template <class F> void WhenShown(F action) {
    QTimer::singleShot(0, action);
}

} // namespace vx::test
