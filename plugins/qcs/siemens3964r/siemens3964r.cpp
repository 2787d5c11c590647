#include "siemens3964r.h"

#include "siemens3964rinstance.h"

#include <jorvlib/tagpreparation.h>

namespace jvl {

Siemens3964R::Siemens3964R() : DriverPlugin("z5-3964I:", &lcSiemens3964R)
{
}

const QString Siemens3964R::RequestLocalPluginDesc()
{
    return tr("Siemens Z5-3964I Serial QCS Link");
}

bool Siemens3964R::Load(UNIQUID id, QString instance, QStringList arguments)
{
    // The kit starts an instance thread on "--mt"; this link's own word says it.
    arguments.removeAll(QStringLiteral("--mt"));
    if (GetParameterFlag(arguments, instance + QStringLiteral(".Link.Threaded")))
        arguments.append(QStringLiteral("--mt"));
    return DriverPlugin::Load(id, instance, arguments);
}

DriverInstance *Siemens3964R::CreateInstance(const QString &name, const QStringList &arguments)
{
    // Made in the thread the instance lives in, device included.
    return Siemens3964RInstance::Create(this, name, arguments);
}

} // namespace jvl
