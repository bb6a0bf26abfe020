/*
 * Turns "Name|pattern" pairs into the file dialog's filter string.
 */
#include "editor/window/file_filter.h"

#include <QStringList>

namespace vx {

QString DialogFilter(std::string_view pairs) {
    const QStringList parts =
        QString::fromUtf8(pairs.data(), static_cast<qsizetype>(pairs.size())).split('|');
    QStringList filters;
    // Stepping by two with i + 1 < size drops an unpaired trailing name. For example,
    // "Progs|*.prg;*.bak|Odd" gives "Progs (*.prg *.bak)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << QString("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
    }
    return filters.join(";;");
}

} // namespace vx
