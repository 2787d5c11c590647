/*
 * Opens, uses and closes the MXIO connection to one rack. Result codes go through the inherited
 * checkError, and the hooks NoError, TimeoutError and DisconnectError at the end turn the outcome
 * into the link status. The handle decides what may run: connect needs it to be -1, the other MXIO
 * calls on the link need it to be set.
 */
#include "moxaethernet.h"

#include "moxalogging.h"

#include <mxio.h>

namespace moxa {

MoxaEthernet::MoxaEthernet(const QString &ip, unsigned int timeout, unsigned short port,
                           const QString &logPrefix)
    : m_ip(ip), m_timeout(timeout), m_port(port)
{
    setLogPrefix(logPrefix);
    if (checkError(MXEIO_Init(), QStringLiteral("MXEIO_Init")))
        qCDebug(lcMoxa).noquote() << logLine(QStringLiteral("initializing windows OS socket succeeded.."));
    // Tried even when MXEIO_Init failed. The result is dropped, as a rack that is down can be
    // connected later by another call.
    connect();
}

MoxaEthernet::~MoxaEthernet()
{
    // Must come before MXEIO_Exit, since the handle belongs to the MXIO session that ends there.
    disconnect();
    MXEIO_Exit();
    qCDebug(lcMoxa).noquote() << logLine(QStringLiteral("terminating windows OS socket completed.."));
}

bool MoxaEthernet::connect()
{
    if (m_handle != -1)
        return false;
    int handle = -1;
    const int code = MXEIO_Connect(m_ip.toLatin1().constData(), m_port, m_timeout, &handle);
    if (code == 0)
        m_handle = handle;
    if (checkError(code, QStringLiteral("MXEIO_Connect"))) {
        // A rack that keeps failing is connected again every other poll.
        logRepeated(QStringLiteral("connected"), QStringLiteral("Creating module connection to %1 succeeded..").arg(m_ip));
        return true;
    }
    // Clears the handle whichever hook ran, so that the next connect is not refused.
    m_handle = -1;
    return false;
}

bool MoxaEthernet::disconnect()
{
    if (m_handle == -1) {
        m_linkStatus = DisconnectedStatus;
        return false;
    }
    const int code = MXEIO_Disconnect(m_handle);
    // Dropped before the code is checked: even a failed disconnect leaves the object ready for a
    // new connect.
    m_handle = -1;
    const bool ok = checkError(code, QStringLiteral("MXEIO_Disconnect"));
    // Has to follow checkError, because NoError sets the status to NoErrorStatus when the
    // disconnect succeeds.
    m_linkStatus = DisconnectedStatus;
    if (ok)
        logRepeated(QStringLiteral("disconnected"),
                    QStringLiteral("Disconnect module connection from %1 succeeded..").arg(m_ip));
    return ok;
}

bool MoxaEthernet::checkConnection(unsigned long timeout, unsigned char &state)
{
    if (m_handle == -1)
        return false;
    uint8_t s = 0;
    const int code = MXEIO_CheckConnection(m_handle, uint32_t(timeout), &s);
    state = s;
    return checkError(code, QStringLiteral("MXEIO_CheckConnection"));
}

template <typename Call>
bool MoxaEthernet::lockedCall(const char *function, Call call)
{
    // Taken before the handle is tested and held until the code is checked. The lock is recursive,
    // but a thread that holds it only for reading would block itself here.
    QWriteLocker locker(&m_lock);
    if (m_handle == -1)
        return false;
    return checkError(call(m_handle), QLatin1String(function));
}

bool MoxaEthernet::readStatus(unsigned short &word1, unsigned short &word2)
{
    return lockedCall("E42_ReadStatus", [&](int h) {
        uint16_t w1 = 0, w2 = 0;
        const int code = E42_ReadStatus(h, &w1, &w2);
        // Copied whatever the code is, so the words count only when the result is true.
        word1 = w1;
        word2 = w2;
        return code;
    });
}

bool MoxaEthernet::clearStatus()
{
    return lockedCall("E42_ClearStatus", &E42_ClearStatus);
}

bool MoxaEthernet::clearSafeStatus()
{
    return lockedCall("E42_ClearSafeStatus", &E42_ClearSafeStatus);
}

bool MoxaEthernet::reset()
{
    return lockedCall("MXIO_Reset", &MXIO_Reset);
}

bool MoxaEthernet::restart()
{
    return lockedCall("MXIO_Restart", &MXIO_Restart);
}

QString MoxaEthernet::connectionInfo() const
{
    if (m_handle != -1)
        return QStringLiteral("connection to %1 port %2 timeout %3 [ms]").arg(m_ip).arg(m_port).arg(m_timeout);
    return QStringLiteral("*** invalid connection to %1 port %2 ***").arg(m_ip).arg(m_port);
}

void MoxaEthernet::NoError()
{
    m_linkStatus = NoErrorStatus;
}

// Keeps the handle, so connect is refused until disconnect has been called.
void MoxaEthernet::TimeoutError()
{
    m_linkStatus = ErrorStatus;
}

void MoxaEthernet::DisconnectError()
{
    m_linkStatus = DisconnectedStatus;
    m_handle = -1;
}

} // namespace moxa
