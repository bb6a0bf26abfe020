#pragma once

#include <QIcon>

namespace vx {

// The pictures of the tool buttons.
enum class ToolIcon {
    New,
    Open,
    Save,
    Select,
    Connect,
    Read,
    Write,
    WriteLocked,
    View,
    Config,
    Close
};

// The desktop icon theme's icon for the button, else a small picture drawn here.
QIcon ToolButtonIcon(ToolIcon icon);
// The built-in picture alone (also used when the theme has none).
QIcon BuiltinToolIcon(ToolIcon icon);

} // namespace vx
