/*
 * Ties the link to the driver kit: loading settles an instance's argument words before the base
 * class sees them, and creating an instance returns a new link object.
 */
#include "measurex.h"

#include "measurexlink.h"

#include <jorvlib/smath.h>

namespace jvl {

Measurex::Measurex() : DriverPlugin("di-rezi:", &lcMeasurex)
{
}

const QString Measurex::RequestLocalPluginDesc()
{
    return tr("Honeywell/Measurex SPCL/SCL Serial Link");
}

bool Measurex::Load(UNIQUID id, QString instance, QStringList arguments)
{
    arguments = MeasurexLink::CompleteArguments(instance, arguments);
    // The kit starts an instance thread on "--mt"; this link's own word says it.
    arguments.removeAll(QStringLiteral("--mt"));
    const QString threaded =
        algo::smath::DefaultValue(QStringLiteral("threaded"), arguments, QStringLiteral("no"), true).toString();
    // Any word containing "yes" counts, in either case. Otherwise the switch stays removed, even
    // if the caller had passed it.
    if (threaded.contains(QLatin1String("yes"), Qt::CaseInsensitive))
        arguments.append(QStringLiteral("--mt"));
    return DriverPlugin::Load(id, instance, arguments);
}

DriverInstance *Measurex::CreateInstance(const QString &name, const QStringList &arguments)
{
    return new MeasurexLink(this, name, arguments);
}

} // namespace jvl
