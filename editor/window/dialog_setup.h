#pragma once

#include "common/services/language.h"

class QWidget;

namespace vx {

// Puts the language file's font on the window; a font the file does not name (no name, no
// size) leaves the window's own.
void ApplyLangFont(QWidget& window, const TLangFont& font);

// The window's place under Windows in the settings: moved there when shown (10, 10 when
// none is stored yet), stored again when hidden.
void MoveToStoredPlace(QWidget& window, const char* xKey, const char* yKey);
void StorePlace(const QWidget& window, const char* xKey, const char* yKey);

} // namespace vx
