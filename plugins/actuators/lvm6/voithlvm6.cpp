#include "voithlvm6.h"

#include "voithlvm6instance.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvlib/tagpreparation.h>

namespace jvl {

using voithlvm6::lcVoithLVM6;
using voithlvm6::VoithLVM6Instance;

VoithLVM6::VoithLVM6() : DriverPlugin("voithlvm6:", &lcVoithLVM6)
{
}

const QString VoithLVM6::RequestLocalPluginDesc()
{
    return tr("Voith LVM-6 / Actuator Communication");
}

bool VoithLVM6::Load(UNIQUID id, QString instance, QStringList arguments)
{
    qCDebug(lcVoithLVM6).noquote() << "voithlvm6:" << QStringLiteral("loading plugin instance <%1>").arg(LogSafeText(instance));
    // The instance goes by its extended name from here on: tags, database and log.
    const QString name = VoithLVM6Instance::TagPrefix(instance, arguments);
    if (!IsSafeFileNamePart(name)) {
        qCWarning(lcVoithLVM6).noquote()
            << "voithlvm6:"
            << QStringLiteral("*** refused plugin instance <%1>: its tag prefix is not a valid file name ***")
                   .arg(LogSafeText(name));
        return false;
    }
    const bool threaded = GetParameterFlag(arguments, name + QStringLiteral(".Link.Threaded"));
    qCDebug(lcVoithLVM6).noquote() << "voithlvm6:"
                                   << QStringLiteral("creating %1 instance <%2>")
                                          .arg(threaded ? QStringLiteral("threaded") : QStringLiteral("unthreaded"),
                                               LogSafeText(name));
    // The kit starts an instance thread on "--mt"; this driver's own parameter says it.
    if (threaded && !arguments.contains(QStringLiteral("--mt")))
        arguments.append(QStringLiteral("--mt"));
    return DriverPlugin::Load(id, name, arguments);
}

DriverInstance *VoithLVM6::CreateInstance(const QString &name, const QStringList &arguments)
{
    return new VoithLVM6Instance(this, name, arguments);
}

} // namespace jvl
