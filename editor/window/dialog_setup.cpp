/*
 * Helpers shared by the editor's dialogs. One lays a language-file font over the window's current
 * font, field by field. The others move a window to, or store, its place as two integer keys under
 * Windows.
 */
#include "editor/window/dialog_setup.h"

#include "common/services/settings.h"
#include "editor/window/text_convert.h"

#include <QWidget>

namespace vx {

void ApplyLangFont(QWidget& window, const TLangFont& font) {
    // When neither field is given, setFont is never called, so the window keeps any font it
    // inherits.
    if (font.Name.empty() && font.Size == 0) {
        return;
    }
    QFont windowFont = window.font();
    if (!font.Name.empty()) {
        windowFont.setFamily(ToQString(font.Name));
    }
    if (font.Size != 0) {
        windowFont.setPointSize(font.Size);
    }
    window.setFont(windowFont);
}

void MoveToStoredPlace(QWidget& window, const char* xKey, const char* yKey) {
    // Each coordinate defaults to 10 on its own, so a stored X without a Y gives (X, 10).
    window.move(GET_INT_KEY("Windows", xKey, 10), GET_INT_KEY("Windows", yKey, 10));
}

void StorePlace(const QWidget& window, const char* xKey, const char* yKey) {
    SET_INT_KEY("Windows", xKey, window.x());
    SET_INT_KEY("Windows", yKey, window.y());
}

} // namespace vx
