#pragma once

#include "common/vx0_export.h"

class QWidget;
struct TLangEntry;

namespace vx {

// The language file of the libraries' windows.
inline constexpr const char* kDialogLanguageFile = "VXdll.VXl";

// Takes the window's font, and the texts of the null-terminated entries when given, from a
// section of the libraries' language file; the font name and size go onto the window's
// font. True when the file supplied them (else the window and the entries are untouched).
VX0_API bool ApplyLanguage(QWidget* window, const char* section, TLangEntry** entries = nullptr);

} // namespace vx
