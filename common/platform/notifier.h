#pragma once

#include "common/vx0_export.h"

#include <functional>
#include <string>

namespace vx {

enum class NotifyIcon { Information, Warning, Error, Question };

using Notifier =
    std::function<void(const std::string& caption, const std::string& text, NotifyIcon icon)>;

// Shows a failure message of a service. Safe from any thread; the call returns when the
// notifier has shown the message (a GUI notifier may block for a modal box).
VX0_API void Notify(const std::string& caption, const std::string& text, NotifyIcon icon);

// Replaces the notifier; an empty function restores the default (one line on stderr).
VX0_API void SetNotifier(Notifier notifier);

} // namespace vx
