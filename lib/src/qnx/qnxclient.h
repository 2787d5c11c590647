#ifndef JORV_QNXCLIENT_H
#define JORV_QNXCLIENT_H

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QString>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace jvl {
namespace QXX {

class QnxSpur;
class gds_codex;

// One outgoing link to a router at a host and port. Tries to connect every 5000 ms while
// down; closes the link when the router has sent no heartbeat for more than 60000 ms,
// and the next ticks connect again. Lives in the thread of the plug-in that makes it.
class JORV3LIB_EXPORT QnxClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int ReconnectPeriodMs = 5000;
    static constexpr int SilenceLimitMs = 60000;

    QnxClient(QnxSpur &owner, QString prefix, int linkId, QString host, QString port, QObject *parent = nullptr);
    ~QnxClient() override;

    int GetUniqueID() const { return m_linkId; }
    gds_codex *codex() const { return m_codex; }
    bool isConnected() const { return m_connected; }

public slots:
    void slot_timeout();
    void slot_connected();
    void slot_disconnected();
    void slot_heartBeats(QString beat);

private:
    QnxSpur *m_owner;
    int m_linkId;
    QTimer *m_timer;
    gds_codex *m_codex;
    QString m_port;
    QString m_host;
    bool m_connected = false;
    QElapsedTimer m_signOfLife;
};

} // namespace QXX
} // namespace jvl

#endif // JORV_QNXCLIENT_H
