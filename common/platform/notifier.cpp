#include "common/platform/notifier.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

namespace vx {

namespace {

const char* IconName(NotifyIcon icon) {
    switch (icon) {
    case NotifyIcon::Information:
        return "information";
    case NotifyIcon::Warning:
        return "warning";
    case NotifyIcon::Error:
        return "error";
    case NotifyIcon::Question:
        return "question";
    }
    return "message";
}

void WriteToStderr(const std::string& caption, const std::string& text, NotifyIcon icon) {
    std::string line;
    for (char c : text) {
        // One line per message, whatever the text holds.
        line += (c == '\r' || c == '\n') ? ' ' : c;
    }
    std::fprintf(stderr, "vx %s: %s: %s\n", IconName(icon), caption.c_str(), line.c_str());
    std::fflush(stderr);
}

struct NotifierState {
    std::mutex mutex;
    Notifier notifier;
};

// Never destroyed: failures may be reported from exit code, after static destructors ran.
NotifierState& State() {
    alignas(NotifierState) static unsigned char storage[sizeof(NotifierState)];
    static NotifierState* const state = ::new (storage) NotifierState();
    return *state;
}

} // namespace

void Notify(const std::string& caption, const std::string& text, NotifyIcon icon) {
    Notifier notifier;
    {
        std::lock_guard lock(State().mutex);
        notifier = State().notifier;
    }
    // Called outside the lock: a modal box may take its time, and another thread may
    // replace the notifier meanwhile.
    if (notifier) {
        notifier(caption, text, icon);
    } else {
        WriteToStderr(caption, text, icon);
    }
}

void SetNotifier(Notifier notifier) {
    std::lock_guard lock(State().mutex);
    State().notifier = std::move(notifier);
}

} // namespace vx
