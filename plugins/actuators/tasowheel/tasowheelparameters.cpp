/*
 * Builds the creation parameters by asking one ArgumentReader for each key in turn, with the range
 * and default passed along. The reader also gathers the lines about bad or unread words, which are
 * handed out at the end.
 */
#include "tasowheelparameters.h"

#include <jorvlib/argumentreader.h>

namespace jvl {

TasoWheelParameters TasoWheelParameters::FromArguments(const QStringList &arguments, QStringList *lines)
{
    ArgumentReader words(arguments);
    const auto key = [](const QString &name) { return name + QLatin1Char('='); };

    TasoWheelParameters p;
    const QString prefix = words.text(key(QStringLiteral("PREFIX")));
    if (!prefix.isEmpty())
        p.prefixWord = prefix;

    int links = words.integer(key(QStringLiteral("LINKS")), 1, kMaxLinks, 0);
    if (links == 0) {
        // Counting stops at the first gap: LINK1, LINK2 and LINK4 give two links, and LINK4 is
        // left unread.
        while (links < kMaxLinks && words.has(key(QStringLiteral("LINK%1").arg(links + 1))))
            ++links;
        links = qMax(links, 1);
    }
    p.linkSettings.clear();
    for (int i = 1; i <= links; ++i) {
        const QString name = key(QStringLiteral("LINK%1").arg(i));
        p.linkSettings << (words.has(name) ? words.text(name) : defaultLinkSettings());
    }

    p.actuatorSystem = words.integer(key(QStringLiteral("SYSTEM")), 1, 51, 50);
    p.nbrZones = words.integer(key(QStringLiteral("ZONES")), 1, 240, 1);
    p.nbrSensors = words.integer(key(QStringLiteral("SENSORS")), 0, 10, 0);
    // Must follow the last lookup, since a key asked for later would still count as unread here.
    words.complainUnread();
    if (lines)
        *lines = words.lines();
    return p;
}

} // namespace jvl
