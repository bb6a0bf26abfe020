#pragma once

#include <string>

namespace vx {

// Puts Qt's own texts (the standard dialogs and buttons) into the language with the given
// code ("pl", "en"), from the translations Qt is installed with. An unknown code or a
// missing translation leaves Qt's English texts. Returns whether a translation was loaded.
bool UseQtTranslations(const std::string& language);

} // namespace vx
