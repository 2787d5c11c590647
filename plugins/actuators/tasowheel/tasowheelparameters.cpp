#include "tasowheelparameters.h"

#include <jorvlib/tagpreparation.h>

#include <QtCore/QVariant>

namespace jvl {

namespace {

int NumberIn(const QVariant &text, int low, int high, int fallback)
{
    bool ok = false;
    const int value = text.toString().trimmed().toInt(&ok, 10);
    return ok && value >= low && value <= high ? value : fallback;
}

} // namespace

TasoWheelParameters TasoWheelParameters::FromArguments(const QStringList &arguments)
{
    QList<QVariant> words;
    for (const QString &argument : arguments)
        words << argument.trimmed();
    const auto value = [&words](const char *key) {
        return GetParameterValue(words, QString::fromLatin1(key));
    };

    TasoWheelParameters p;
    const QString prefix = value("PREFIX=").toString().trimmed();
    if (!prefix.isEmpty())
        p.prefixWord = prefix;

    int links = NumberIn(value("LINKS="), 1, kMaxLinks, 0);
    if (links == 0) {
        while (links < kMaxLinks
               && value(QStringLiteral("LINK%1=").arg(links + 1).toLatin1().constData()).isValid())
            ++links;
        links = qMax(links, 1);
    }
    p.linkSettings.clear();
    for (int i = 1; i <= links; ++i) {
        const QVariant settings = value(QStringLiteral("LINK%1=").arg(i).toLatin1().constData());
        p.linkSettings << (settings.isValid() ? settings.toString().trimmed() : defaultLinkSettings());
    }

    p.actuatorSystem = NumberIn(value("SYSTEM="), 1, 51, 50);
    p.nbrZones = NumberIn(value("ZONES="), 1, 240, 1);
    p.nbrSensors = NumberIn(value("SENSORS="), 0, 10, 0);
    return p;
}

} // namespace jvl
