/*
 * Installs Qt's own qtbase translation for a language code, reusing one application-owned
 * translator across calls.
 */
#include "editor/window/qt_translations.h"

#include "editor/window/text_convert.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace vx {

bool UseQtTranslations(const std::string& language) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return false;
    }
    // One translator for the application, loaded anew when the language changes.
    static QPointer<QTranslator> translator;
    // QPointer turns null if the application deletes the translator, so a new one is then created.
    if (translator == nullptr) {
        translator = new QTranslator(application);
    } else {
        // Removing before loading means a failed load leaves no translation installed, so Qt shows
        // its untranslated texts.
        QCoreApplication::removeTranslator(translator);
    }
    const bool loaded = translator->load(QLocale(ToQString(language)), "qtbase", "_",
                                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded) {
        QCoreApplication::installTranslator(translator);
    }
    return loaded;
}

} // namespace vx
