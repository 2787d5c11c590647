#include <jorvlib/qnxsettings.h>

#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QSettings>

namespace jvl {
namespace QXX {

QnxSettings QnxSettings::Read()
{
    QnxSettings s;
    JorvSettings ini(QString {});
    QSettings *q = ini.scfg();
    q->beginGroup(QStringLiteral("QnxBridge"));
    s.ReadFrom(q);
    s.global = q->value(QStringLiteral("Global"), s.global).toBool();
    q->endGroup();
    return s;
}

} // namespace QXX
} // namespace jvl
