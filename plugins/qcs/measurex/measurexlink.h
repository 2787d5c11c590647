#ifndef JVL_MEASUREXLINK_H
#define JVL_MEASUREXLINK_H

#include "measurexframe.h"

#include <jorvcore/base/jorvvarray.h>
#include <jorvlib/driverinstance.h>
#include <jorvlib/linksupervisor.h>
#include <jorvlib/unfitelements.h>

#include <QtCore/QVariant>

namespace jvl {

class PSAbstract;
class TcpTransport;

// "jorv.plugin.di-rezi": every log line of the Measurex link.
Q_DECLARE_LOGGING_CATEGORY(lcMeasurex)

// One Measurex SPCL/SCL link: a TCP client of the serial device server in front of the
// QCS, which is the master. The QCS bids with ENQ (answered ACK) and sends framed requests;
// each frame is checked at once and answered ACK or NAK, then a good request is carried
// out: writes go into the link's tags, reads are answered with a reply frame.
//
// Argument words: "host:port" (default 192.168.127.254:4001), TYPE=SPCL|SCL, STYLE=OLD|NEW
// (new: the header carries destination and source), SWAPSD=NO|YES (replies keep the received
// address order), STATION=<2 hex digits> (new style: the one destination acted on; without
// it 00, 01 and 02), "--publish" or "--subscribe" for the seven tags "<name>.<suffix>".
// The link retries the server every 2 s until it connects.
class MeasurexLink : public DriverInstance
{
    Q_OBJECT

public:
    static constexpr int kReconnectPeriod = 2000;  // ms between connection attempts
    static constexpr int kSetpointDestination = 2;  // destination whose setpoints are doubles

    enum Tag { OnOff, AutoManual, ErrorStatus, Setpoint, EngineeringUnit, Supervisory, HeartBeat, TagCount };
    static const char *const kTagSuffixes[TagCount];

    // Fills in the argument words Load adds when missing (prefix, destination, type, style,
    // swap and the publish form).
    static QStringList CompleteArguments(const QString &name, QStringList arguments);

    MeasurexLink(PluginInterface *plugin, QString name, QStringList arguments);
    ~MeasurexLink() override;

    QString Host() const { return m_host; }
    quint16 Port() const { return m_port; }
    bool IsScl() const { return m_scl; }
    bool IsNewStyle() const { return m_newStyle; }
    bool IsSwapped() const { return m_swap; }
    bool IsPublisher() const { return m_publish; }
    int RingIndex() const { return m_ring; }
    int GoodFrames() const { return m_goodFrames; }

public slots:
    void SlotReadyRead();

private:
    void CreateLinkTags();
    void LinkUp();
    void LinkDown();
    void SendChar(char c);
    void SendReply(const QByteArray &text);
    void TakeFrame(const QByteArray &frame);
    bool AddressedHere(const measurex::Request &request) const;
    void Dispatch(const measurex::Request &request);

    // The handlers of the functions.
    QByteArray ReplyHeader(int destination, int source, int function, int subFunction, int digit) const;
    void ReplyError(int code, int destination, int source, int error);
    void RefuseSubFunction(const measurex::Request &request);
    void Function0(const measurex::Request &request);
    void Function2(const measurex::Request &request);
    void Function3(const measurex::Request &request);
    void Function5(const measurex::Request &request);
    void Function6(const measurex::Request &request);
    void WriteEngineeringUnits(const measurex::Request &request);
    void WriteSetpoints(const measurex::Request &request);
    bool Status(Tag tag) const;

    // Tag access in either form.
    QVariant ReadTagValue(Tag tag, int index) const;
    JorvVArray ReadTagValues(Tag tag) const;
    void WriteTagValues(JorvVArray values, Tag tag, int index);

    QStringList m_arguments;
    QString m_host = QStringLiteral("192.168.127.254");
    quint16 m_port = 4001;
    bool m_scl = false;
    bool m_newStyle = false;
    bool m_swap = false;
    bool m_publish = true;
    int m_station = -1;  // -1: destinations 0, 1 and 2

    TcpTransport *m_tcp = nullptr;  // owned by m_links
    LinkSupervisor m_links;
    bool m_connected = false;
    measurex::Receiver m_receiver;
    int m_goodFrames = 0;
    int m_ring = 0;
    PSAbstract *m_tags[TagCount] = {};  // owned (children)
    // Per tag read by function 6, its indices whose value gave no reply word when last read.
    UnfitElements m_unfitReplied[TagCount];
};

} // namespace jvl

#endif // JVL_MEASUREXLINK_H
