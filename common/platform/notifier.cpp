#include "common/platform/notifier.h"

#include <cstdio>
#include <mutex>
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

std::mutex& NotifierMutex() {
    static std::mutex mutex;
    return mutex;
}

Notifier& CurrentNotifier() {
    static Notifier notifier;
    return notifier;
}

} // namespace

void Notify(const std::string& caption, const std::string& text, NotifyIcon icon) {
    Notifier notifier;
    {
        std::lock_guard lock(NotifierMutex());
        notifier = CurrentNotifier();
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
    std::lock_guard lock(NotifierMutex());
    CurrentNotifier() = std::move(notifier);
}

} // namespace vx
