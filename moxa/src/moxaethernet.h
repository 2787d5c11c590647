#ifndef JORV_MOXAETHERNET_H
#define JORV_MOXAETHERNET_H

#include <jorvmoxa/moxastatus.h>

#include <QtCore/QReadWriteLock>

namespace moxa {

// One MXIO Ethernet connection to one rack. Construction initialises MXIO and connects
// (a failure leaves the object without a handle); destruction disconnects and exits MXIO.
// The link status is 4 until a call succeeds, 2 after a time-out and 4 with the handle
// dropped after a lost socket; the E4200 plug-ins answer 2 with disconnect and 4 with
// connect. The lock serialises every call on the handle except connect, disconnect and
// checkConnection; the rack's modules take it too.
class JORV3MOXA_EXPORT MoxaEthernet : public MoxaStatus
{
public:
    // logPrefix: what the link's lines begin with (setLogPrefix), from its first line on.
    MoxaEthernet(const QString &ip, unsigned int timeout, unsigned short port,
                 const QString &logPrefix = QString());
    ~MoxaEthernet() override;
    MoxaEthernet(const MoxaEthernet &) = delete;
    MoxaEthernet &operator=(const MoxaEthernet &) = delete;

    // False without a call when a handle is held already.
    bool connect();
    // Drops the handle; the link status is 4 afterwards in every case.
    bool disconnect();
    bool checkConnection(unsigned long timeout, unsigned char &state);
    // The CPU's two status words as the rack gives them.
    bool readStatus(unsigned short &word1, unsigned short &word2);
    bool clearStatus();
    bool clearSafeStatus();
    bool reset();
    bool restart();

    // "connection to <ip> port <p> timeout <t> [ms]", or the invalid text without a handle.
    QString connectionInfo() const;
    QString ipAddress() const { return m_ip; }
    unsigned short tcpPort() const { return m_port; }
    unsigned int timeout() const { return m_timeout; }
    int linkHandle() const { return m_handle; }
    bool linkOK() const { return m_handle != -1; }
    MoxaStatusEnum status() const { return m_linkStatus; }
    QReadWriteLock *lock() { return &m_lock; }

private:
    void NoError() override;
    void TimeoutError() override;
    void DisconnectError() override;
    // A locked call on the handle, checked under the function's name.
    template <typename Call>
    bool lockedCall(const char *function, Call call);

    int m_handle = -1;
    QString m_ip;
    unsigned int m_timeout = 0;
    unsigned short m_port = 0;
    MoxaStatusEnum m_linkStatus = DisconnectedStatus;
    QReadWriteLock m_lock{QReadWriteLock::Recursive};
};

} // namespace moxa

#endif // JORV_MOXAETHERNET_H
