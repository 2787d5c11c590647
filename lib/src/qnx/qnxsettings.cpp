/*
 * Builds the bridge's settings in two layers: the constructor copies the bounds of a default-built
 * UCON::PeerSettings, then Read lays the values of the ini group over them.
 */
#include <jorvlib/qnxsettings.h>

#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QSettings>

namespace jvl {
namespace QXX {

namespace {

void readBound(QSettings *settings, const QString &key, int *bound)
{
    bool ok = false;
    // An absent key gives an invalid QVariant, for which toInt sets ok to false, so it keeps the
    // default just as "abc" or 0 does.
    const int v = settings->value(key).toInt(&ok);
    if (ok && v >= 1)
        *bound = v;
}

} // namespace

QnxSettings::QnxSettings()
{
    const UCON::PeerSettings peer;
    maxConnectionsPerPeer = peer.maxConnectionsPerPeer;
    maxConnections = peer.maxConnections;
    frameTimeoutMs = peer.frameTimeoutMs;
    maxWriteValues = peer.maxWriteValues;
    maxOfferedNames = peer.maxOfferedNames;
}

QnxSettings QnxSettings::Read()
{
    QnxSettings s;
    JorvSettings ini(QString {});
    QSettings *q = ini.scfg();
    // Keys are looked up relative to this group until endGroup, so ReadFrom has to run in between.
    q->beginGroup(QStringLiteral("QnxBridge"));
    s.ReadFrom(q);
    s.global = q->value(QStringLiteral("Global"), s.global).toBool();
    readBound(q, QStringLiteral("MaxConnectionsPerPeer"), &s.maxConnectionsPerPeer);
    readBound(q, QStringLiteral("MaxConnections"), &s.maxConnections);
    readBound(q, QStringLiteral("FrameTimeoutMs"), &s.frameTimeoutMs);
    readBound(q, QStringLiteral("MaxWriteValues"), &s.maxWriteValues);
    readBound(q, QStringLiteral("MaxOfferedNames"), &s.maxOfferedNames);
    q->endGroup();
    return s;
}

} // namespace QXX
} // namespace jvl
