/*
 * Creates the serial driver's instances and decides before loading whether each gets a thread of
 * its own. Load derives the tag prefix from name and arguments, refuses one that cannot serve as a
 * file name, and translates the driver's threading argument into the kit's "--mt" before handing
 * over to the base class. CreateInstance then supplies the object.
 */
#include "jserial.h"

#include "jserialinstance.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/settings/jorvsettings.h>

namespace jvl {

JSerial::JSerial() : DriverPlugin("jserial:", &lcJSerial)
{
}

const QString JSerial::RequestLocalPluginDesc()
{
    return tr("Generic Serial / Actuator Communication");
}

bool JSerial::Load(UNIQUID id, QString instance, QStringList arguments)
{
    // The kit starts an instance thread on "--mt"; this driver's own word says it.
    const QString prefix = JSerialInstance::TagPrefix(instance, arguments);
    // The tag prefix names the instance database; the kit checks the instance name only.
    if (!IsSafeFileNamePart(prefix)) {
        // Refused before the base class is called, so no instance is created under such a prefix.
        qCWarning(lcJSerial).noquote()
            << "jserial:"
            << QStringLiteral("*** refused plugin instance <%1>: its tag prefix is not a valid file name ***")
                   .arg(LogSafeText(prefix));
        return false;
    }
    const bool threaded = JSerialInstance::ArgumentFlag(arguments, prefix + QStringLiteral(".Link.Threaded"));
    qCDebug(lcJSerial).noquote()
        << "jserial:"
        << QStringLiteral("creating %1 instance <%2> @ %3")
               .arg(threaded ? QStringLiteral("threaded") : QStringLiteral("unthreaded"), LogSafeText(prefix),
                    LogSafeText(JSerialInstance::ArgumentText(arguments, prefix + QStringLiteral(".Link.Settings"))));
    // Added only when missing; an "--mt" given by the caller stays even if the driver's own
    // argument is false.
    if (threaded && !arguments.contains(QStringLiteral("--mt")))
        arguments.append(QStringLiteral("--mt"));
    return DriverPlugin::Load(id, instance, arguments);
}

DriverInstance *JSerial::CreateInstance(const QString &name, const QStringList &arguments)
{
    return new JSerialInstance(this, name, arguments);
}

} // namespace jvl
