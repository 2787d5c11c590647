#ifndef JVL_SIEMENS3964RINSTANCE_H
#define JVL_SIEMENS3964RINSTANCE_H

#include "rk512blocks.h"

#include <jorvlib/driverarrays.h>
#include <jorvlib/driverinstance.h>
#include <jorvlib/linksupervisor.h>
#include <jorvlib/unfitelements.h>

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtSerialPort/QSerialPort>

namespace jvl {

class TcpTransport;
struct Siemens3964RTags;

// "jorv.plugin.z5-3964i": every log line of the QCS link.
Q_DECLARE_LOGGING_CATEGORY(lcSiemens3964R)

// One QCS link: the Siemens 3964R line procedure with RK512 send and fetch jobs, on a serial
// port or over TCP to a serial converter, the instance always the passive partner. Its tags
// are named "<instance name><suffix>", its database is <storage>/<instance name>.z5-3964I.db.
//
// The QCS opens a job with STX; the instance answers DLE, takes the command telegram, checks
// its BCC and answers DLE and STX (NAK for a corrupt or short one); on the QCS's DLE it sends
// the reaction telegram. Control characters leave one per pacing period (50 ms through the
// time scale) in the order queued, in both forms, from a queue of bounded length; reaction
// telegrams go out at once. Nothing times out: the QCS repeats what it missed. The OK and
// error counters are stored and count on across restarts.
//
// Lives in one thread (the plug-in's, or its own with "<name>.Link.Threaded=true"), where its
// device, timers and tags are made and used.
class Siemens3964RInstance : public DriverInstance
{
    Q_OBJECT

public:
    static constexpr int kPacingPeriod = 50;         // ms between control characters
    static constexpr int kMaxQueuedReplies = 16;     // control characters waiting at most
    static constexpr int kMaxReceived = 4096;        // bytes of one telegram at most

    // The instance the argument words describe, with its device open, or null: no
    // "<name>.Link.Settings" (nothing logged), a serial port that does not open or a TCP
    // port 0 (logged).
    static DriverInstance *Create(PluginInterface *plugin, const QString &name, const QStringList &arguments);

    // A serial link on an open port (taken).
    Siemens3964RInstance(PluginInterface *plugin, QString name, QStringList arguments, QSerialPort *port);
    // A TCP link to a serial converter at host:port.
    Siemens3964RInstance(PluginInterface *plugin, QString name, QStringList arguments, QString host,
                         quint16 port);
    ~Siemens3964RInstance() override;

    bool IsSerial() const { return m_serial != nullptr; }
    int Zones() const { return m_zones; }
    int Databoxes() const { return m_databoxes; }
    int ExtraResponseSize() const { return m_extraResponseSize; }
    const JorvUIntArray &OkCounters() const { return m_okCounters; }
    const JorvUIntArray &ErrorCounters() const { return m_errorCounters; }
    // The pacing period in force, time scale applied.
    int PacingInterval() const { return m_pacingTimer.interval(); }

public slots:
    void SlotBytesReady();
    // Frames a reaction telegram and writes it at once.
    void SlotWrite(const QByteArray &byteArray);
    // Sends the first queued control character.
    void SlotReplyTimeout();
    void SlotErrorOccurred(QSerialPort::SerialPortError error);

protected:
    int TagUnitCount(int unit) const override;

private:
    friend struct Siemens3964RTags;

    Siemens3964RInstance(PluginInterface *plugin, QString name, QStringList arguments);
    void SetupInstance();
    void StartTcpLink();
    void LinkUp();
    void LinkDown();
    void ApplyLinkTimeout();
    QIODevice *Device() const;

    // The line procedure.
    void QueueReply(char control);
    void TakeTelegram();
    void SendReaction();
    void CountNak();
    void ApplySendJob(const QVector<quint16> &words);
    QVector<quint16> ExtraResponseWords();
    // The extra response values in force: the words, a text where one was taken.
    JorvVArray ExtraResponseInForce() const;
    QVector<quint16> FetchWords();
    void PublishBlock(rk512::Changed changed);
    void LogBytes(int level, const char *head, const QByteArray &bytes) const;
    void LogHeader(int level, const QByteArray &telegram) const;
    void PublishCounters();

    QStringList m_arguments;  // during construction only
    QString m_deviceName;
    QString m_linkSettings;
    bool m_threaded = false;

    QSerialPort *m_serial = nullptr;  // owned; serial form
    TcpTransport *m_tcp = nullptr;    // owned by m_links; TCP form
    QString m_host;
    quint16 m_port = 0;
    LinkSupervisor m_links;
    bool m_connected = false;
    int m_linkTimeout = 30000;

    QByteArray m_received;
    char m_jobLetter = 0;
    int m_jobDb = 0;
    int m_jobOffset = 0;
    int m_jobSize = 0;
    QByteArray m_replyQueue;
    QTimer m_pacingTimer;
    bool m_queueOverflowLogged = false;

    int m_heartBeat = -1;
    quint64 m_blockCheckDifferences = 0;  // telegrams received with a wrong block check
    quint64 m_brokenSendJobs = 0;         // send jobs whose data are not whole words
    JorvUIntArray m_okCounters;
    JorvUIntArray m_errorCounters;

    int m_zones = 10;
    int m_databoxes = 100;
    int m_extraResponseSize = 0;
    JorvIntArray m_extraResponse;  // the words in force, one per element of the extra response array
    QHash<int, QVariant> m_extraResponseTexts;  // elements holding a text that is no number: word 0
    // Per fetched DB, its elements whose value gave no word when they were last fetched.
    QHash<int, UnfitElements> m_unfitFetched;
    rk512::Blocks m_blocks;
};

} // namespace jvl

#endif // JVL_SIEMENS3964RINSTANCE_H
