#ifndef JORV_PEERADDRESS_H
#define JORV_PEERADDRESS_H

// Checks of peer addresses and ports typed by a user, before a host connects to them or
// stores them. Header only: the configuration manager uses it without the host libraries.

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtNetwork/QHostAddress>

namespace jvl {

// A port of a peer: a decimal number from 1 to 65535.
inline bool IsValidPeerPort(const QString &text)
{
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok, 10);
    return ok && port >= 1 && port <= 65535;
}

// The host of a peer: an IP address or a host name (letters, digits, "-" and "." only).
inline bool IsValidPeerHost(const QString &text)
{
    if (text.isEmpty())
        return false;
    if (!QHostAddress(text).isNull())
        return true;
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?"
                                                        "(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    return text.size() <= 253 && name.match(text).hasMatch();
}

// A peer destination after "DEST=": "NULL" or "-1" (serve) or a host, each optionally
// followed by ":" and a port. *why says what is wrong.
inline bool IsValidPeerDestination(const QString &destination, QString *why = nullptr)
{
    if (destination.count(QLatin1Char(':')) > 1) {
        if (why)
            *why = QStringLiteral("more than one ':' (IPv6 addresses are not taken)");
        return false;
    }
    const int colon = destination.indexOf(QLatin1Char(':'));
    const bool hasPort = colon >= 0;
    const QString host = hasPort ? destination.left(colon) : destination;
    if (hasPort && !IsValidPeerPort(destination.mid(colon + 1))) {
        if (why)
            *why = QStringLiteral("the port is no number from 1 to 65535");
        return false;
    }
    const QString upper = host.toUpper();
    if (upper == QLatin1String("NULL") || upper == QLatin1String("-1") || IsValidPeerHost(host))
        return true;
    if (why)
        *why = QStringLiteral("the host is no address or host name");
    return false;
}

} // namespace jvl

#endif // JORV_PEERADDRESS_H
