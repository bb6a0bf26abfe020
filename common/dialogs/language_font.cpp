/*
 * Asks GetLangTxt for a section's font and optional texts, seeding TLangFont with the window's
 * current family and size. Only a non-empty name and a positive size are applied, so missing
 * values keep the current font. When no entries are given, a null-only array is passed instead.
 */
#include "common/dialogs/language_font.h"

#include "common/services/language.h"

#include <QFont>
#include <QWidget>

namespace vx {

bool ApplyLanguage(QWidget* window, const char* section, TLangEntry** entries) {
    const QFont current = window->font();
    TLangFont wanted{current.family().toStdString(), 0, current.pointSize()};
    TLangEntry* none[] = {nullptr};
    if (GetLangTxt(entries != nullptr ? entries : none, section, kDialogLanguageFile, &wanted) !=
        1) {
        return false;
    }
    QFont chosen = current;
    if (!wanted.Name.empty()) {
        chosen.setFamily(QString::fromStdString(wanted.Name));
    }
    if (wanted.Size > 0) {
        chosen.setPointSize(wanted.Size);
    }
    window->setFont(chosen);
    return true;
}

} // namespace vx
