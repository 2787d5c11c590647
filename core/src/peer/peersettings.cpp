#include <jorvcore/peer/peersettings.h>

#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QSettings>

#include <limits>

namespace jvl {

void ListenSettings::ReadFrom(QSettings *settings)
{
    listenAddress = settings->value(QStringLiteral("ListenAddress"), listenAddress).toString();
    allowedPeers = settings->value(QStringLiteral("AllowedPeers"), allowedPeers).toStringList();
}

namespace UCON {

namespace {
// Marks the frames of a scrambled link; both ends must hold the same text. It travels in
// clear, so it is no secret, but it is still kept out of logs.
const char kDefaultScrambleKey[] =
    "jX+4zkwzUnHVdqZj2RXdPCnP1jsUkcm3+8blpKTktQyTDjGs3UG4u6X12V6S52dfcy2fEv8B"
    "OXsEx6eU2igAthzGo/QcfO47S20yZGLRBXcaPxaBFWTQNBLyGxQIZd3i/DjW76jf0DSnjCtQ"
    "pdZQCN0YEUwmTLOKNrQYku7hPlSLp7rDIDJSbJDH/ayYhU0oChaO0L1rPfMQOPBRyXMTfPEm"
    "56hfA0qH59l4/TjCfeXZ1MVzqmlCdhIOHiyw3favwZAyPe3USsg8x52b1oW+a65tAxWMfwAg"
    "NITlhk/xkTt8Khb4JtVYb3iac3s1sgTKR0aDJJ7BXqNFn8B7zSScqqQL4/B74T96kFbguJVP"
    "w0vMd4IjcRUYOl9jHd4rcwme0PsJ/jr5yjE5jpb3Bh192qHwsO2vJ/kMedlcKrCo28dSdjcx"
    "ElhlV/qrgYjUyj8d9uh2LHpiMKnXMZ+Xor4XVLlotT11EZmssSA7/O8Z/ghxpfpobIOzjki0"
    "6DtRo+Gsfo5rJB/8gmiYUQGKi8qt13MphKK+0i5IYMtJskROVPLY8dNT53Ks/B6E3HckbrSG"
    "6b"
    ;
// A bound that is absent, unreadable or below 1 keeps its default: a host is never left
// without one.
template <typename T>
void readBound(QSettings *settings, const QString &key, T *bound)
{
    bool ok = false;
    const qint64 v = settings->value(key).toLongLong(&ok);
    if (ok && v >= 1 && v <= std::numeric_limits<T>::max())
        *bound = T(v);
}

} // namespace

QString PeerSettings::DefaultScrambleKey()
{
    return QString::fromLatin1(kDefaultScrambleKey);
}

PeerSettings PeerSettings::Read()
{
    PeerSettings s;
    JorvSettings ini(QString{});
    QSettings *q = ini.scfg();
    q->beginGroup(QStringLiteral("PeerLink"));
    s.ReadFrom(q);
    s.scrambleKey = q->value(QStringLiteral("ScrambleKey"), s.scrambleKey).toString();
    s.scramble = q->value(QStringLiteral("Scramble"), s.scramble).toBool();
    readBound(q, QStringLiteral("MaxWriteValues"), &s.maxWriteValues);
    readBound(q, QStringLiteral("MaxUnsentBytes"), &s.maxUnsentBytes);
    readBound(q, QStringLiteral("MaxUnsentBytesInAll"), &s.maxUnsentBytesInAll);
    readBound(q, QStringLiteral("MaxReceiveBytesInAll"), &s.maxReceiveBytesInAll);
    readBound(q, QStringLiteral("MaxOfferedNames"), &s.maxOfferedNames);
    readBound(q, QStringLiteral("MaxConnectionsPerPeer"), &s.maxConnectionsPerPeer);
    readBound(q, QStringLiteral("MaxConnections"), &s.maxConnections);
    readBound(q, QStringLiteral("FrameTimeoutMs"), &s.frameTimeoutMs);
    q->endGroup();
    return s;
}

} // namespace UCON
} // namespace jvl
