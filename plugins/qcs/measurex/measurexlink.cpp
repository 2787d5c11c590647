// The Measurex link's connection, receiver, frame check and dispatch.
#include "measurexlink.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/staticsubscription.h>
#include <jorvlib/modbuslinksettings.h>
#include <jorvlib/smath.h>
#include <jorvlib/transporttcp.h>

namespace jvl {

using namespace measurex;
using algo::smath;

// Keeps one Measurex connection alive and turns its bytes into acknowledged requests. The
// constructor reads the argument words, creates the tags and then starts the supervisor, whose
// events reach LinkUp and LinkDown. Bytes go from SlotReadyRead through the receiver to TakeFrame,
// which checks a frame, answers ACK or NAK and hands a good request to Dispatch. The receiver
// state and the m_connected flag are shared along this path: both change whenever the connection
// comes or goes, and nothing is sent while the flag is false.
Q_LOGGING_CATEGORY(lcMeasurex, "jorv.plugin.di-rezi")

namespace {

constexpr int kConnectWait = 2000;  // ms a connect may take

// host:port from a word holding ":"; a port part that spells no number keeps the default.
// False, with why in unfit, for a port that is a number beyond 1..65535, however long: that
// destination is none, and the default port does not stand in for it.
bool TakeDestination(const QString &word, QString &host, quint16 &port, QString &unfit)
{
    const int colon = word.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return true;
    host = word.left(colon);
    return ReadTcpPortPart(word.mid(colon + 1), &port, &unfit);
}

QString Setting(const QStringList &arguments, const char *key, const char *fallback)
{
    return smath::DefaultValue(QString::fromLatin1(key), arguments, QString::fromLatin1(fallback), true).toString();
}

QString Hex2(quint8 value)
{
    // Padded to two digits, lower case: 6 gives "06", 0x1A gives "1a".
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

} // namespace

// Indexed by Tag, so the order here must stay that of the enum; CreateLinkTags builds the tag
// names from it.
const char *const MeasurexLink::kTagSuffixes[TagCount] = {
    ".ActuatorTotalOnOffSheet", ".ActuatorZoneAutoManualArray", ".ActuatorErrorStatusArray",
    ".ActuatorSetpointArray",   ".EngineeringUnitArray",        ".ActuatorTotalSupervisory",
    ".QCS.Link.HeartBeat"};

// Given words keep their place and missing ones are appended in the order of the tests below, so a
// caller's own word is never replaced.
QStringList MeasurexLink::CompleteArguments(const QString &name, QStringList arguments)
{
    const auto missing = [&](const char *key) { return !smath::Contains(QString::fromLatin1(key), arguments, true); };
    if (missing("prefix="))
        arguments.append(QStringLiteral("prefix=") + name);
    // The destination has no key; the colon marks it, as it does for TakeDestination.
    if (missing(":"))
        arguments.append(QStringLiteral("192.168.127.254:4001"));
    if (missing("type="))
        arguments.append(QStringLiteral("TYPE=SPCL"));
    if (missing("style="))
        arguments.append(QStringLiteral("STYLE=OLD"));
    if (missing("swapsd"))
        arguments.append(QStringLiteral("SWAPSD=NO"));
    // Either form counts as a choice, so publishing is added only when neither word is there.
    if (missing("--publish") && missing("--subscribe"))
        arguments.append(QStringLiteral("--publish"));
    return arguments;
}

MeasurexLink::MeasurexLink(PluginInterface *plugin, QString name, QStringList arguments)
    : DriverInstance(plugin, name, &lcMeasurex), m_arguments(std::move(arguments))
{
    // A substring test is enough to tell the types apart: "SPCL" does not contain "SCL".
    m_scl = Setting(m_arguments, "TYPE", "SPCL").contains(QLatin1String("SCL"), Qt::CaseInsensitive);
    // Style and swap are tested for their default word, so a value without "OLD" means new style
    // and one without "NO" means swapped.
    m_newStyle = !Setting(m_arguments, "STYLE", "OLD").contains(QLatin1String("OLD"), Qt::CaseInsensitive);
    m_swap = !Setting(m_arguments, "SWAPSD", "NO").contains(QLatin1String("NO"), Qt::CaseInsensitive);
    m_publish = smath::Contains(QStringLiteral("--publish"), m_arguments, true);
    const QString station = Setting(m_arguments, "STATION", "");
    if (!station.isEmpty()) {
        bool ok = false;
        // Read as hexadecimal: "10" is station 16. "100" is 256, beyond one byte, so it is logged
        // and m_station stays -1.
        const int value = station.toInt(&ok, 16);
        if (ok && value >= 0 && value <= 0xFF)
            m_station = value;
        else
            Log(0, QStringLiteral("*** station '%1' is not two hexadecimal digits, ignored").arg(station));
    }
    // Destinations are checked before tags or transport exist, so a refused instance publishes
    // nothing and never connects. It leaves m_tcp and the tag pointers null, which the destructor
    // has to cope with.
    for (const QString &word : qAsConst(m_arguments)) {
        QString unfit;
        if (!TakeDestination(word, m_host, m_port, unfit)) {
            RefuseStart(QStringLiteral("destination '%1': %2").arg(word, unfit));
            return;
        }
    }
    Log(1, QStringLiteral("link type: %1").arg(m_scl ? "SCL" : "SPCL"));
    Log(1, QStringLiteral("link style: %1").arg(m_newStyle ? "NEW" : "OLD"));
    Log(1, QStringLiteral("src/dst swap: %1").arg(m_swap ? "YES" : "NO"));
    Log(1, QStringLiteral("running, parameters: %1").arg(m_arguments.join(QLatin1Char(' '))));

    CreateLinkTags();
    // Gives the heartbeat a value before the first frame arrives.
    WriteTagValues({m_goodFrames}, HeartBeat, 0);

    auto transport = std::make_unique<TcpTransport>(QStringLiteral("Measurex device server over TCP"), kConnectWait);
    transport->setEndpoint(m_host, m_port);
    transport->setAttemptHook([this] { Log(2, QStringLiteral("trying to connect to %1:%2").arg(m_host).arg(m_port)); });
    // The raw pointer is taken before the move hands ownership to m_links; afterwards the local
    // pointer is empty.
    m_tcp = transport.get();
    m_links.addLink(std::move(transport));
    m_links.setLog([this](int level, const QString &text) { Log(level, text); });
    // Signals are connected before startReconnect below, so the outcome of the first attempt
    // cannot be missed.
    connect(&m_links, &LinkSupervisor::linksUp, this, [this](const QVector<int> &) { LinkUp(); });
    connect(&m_links, &LinkSupervisor::linkReleased, this, [this](int) { LinkDown(); });
    QTcpSocket *socket = m_tcp->socket();
    connect(socket, &QTcpSocket::readyRead, this, &MeasurexLink::SlotReadyRead);
    // A connection closed by the other end is released here, which brings LinkDown through
    // linkReleased. The test keeps a link that is no longer up from being released again.
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (m_links.isConnected(0))
            m_links.release(0);
    });
    m_links.setRetryInterval(kReconnectPeriod);
    m_links.startReconnect(kReconnectPeriod);
}

MeasurexLink::~MeasurexLink()
{
    // Retries stop first, so that no new attempt starts during the teardown.
    m_links.stopReconnect();
    // Cuts the socket's signals to this object before the links are released, so closing the
    // socket cannot call back into the release handler above. m_tcp is null if the constructor
    // refused the destination.
    if (m_tcp)
        disconnect(m_tcp->socket(), nullptr, this, nullptr);
    m_links.releaseAll();
    for (PSAbstract *&tag : m_tags) {
        delete tag;
        tag = nullptr;
    }
}

// Fills m_tags by Tag index with publications or subscriptions, named instance plus suffix: for
// instance MX, index 6 gives "MX.QCS.Link.HeartBeat".
void MeasurexLink::CreateLinkTags()
{
    Log(1, m_publish ? QStringLiteral("publishing link data..") : QStringLiteral("subscribing to link data.."));
    for (int t = 0; t < TagCount; ++t) {
        const QString name = InstanceName() + QLatin1String(kTagSuffixes[t]);
        if (m_publish) {
            // The status tags start "off": a QCS reading them before anyone wrote them sees false.
            const bool status = t == OnOff || t == Supervisory;
            auto *publication = new Publication(Plugin(), name,
                                                UserDataProperty(QStringLiteral("/"), status ? 1 : 0, status ? 1 : 0,
                                                                 status ? int(QVariant::Bool) : 0, false),
                                                this);
            if (status) {
                JorvVArray off{QVariant(false)};
                publication->Update(off, 0, QStringLiteral("publisher"));
            }
            m_tags[t] = publication;
        } else {
            auto *subscription = new StaticSubscription(Plugin(), name, 0, 0, this);
            subscription->Subscribe(InstanceName());
            m_tags[t] = subscription;
        }
    }
}

void MeasurexLink::LinkUp()
{
    Log(1, QStringLiteral("TCP link connected.."));
    m_links.stopReconnect();
    // Half a frame left from the previous connection must not be joined to the first bytes of this
    // one.
    m_receiver.reset();
    m_connected = true;
}

void MeasurexLink::LinkDown()
{
    m_receiver.reset();
    // A release without a preceding LinkUp only clears the receiver: no disconnect line, and no
    // reconnect armed from here.
    if (!m_connected)
        return;
    m_connected = false;
    Log(1, QStringLiteral("TCP link disconnected.."));
    m_links.armReconnect();
}

void MeasurexLink::SendChar(char c)
{
    if (!m_connected)
        return;
    Log(3, QStringLiteral("TCP link 1 byte(s) replying: %1").arg(Hex2(quint8(c))));
    m_tcp->socket()->write(&c, 1);
}

// Takes the bare text; Frame adds STX, ETX and the check byte. An empty text sends nothing.
void MeasurexLink::SendReply(const QByteArray &text)
{
    if (!m_connected || text.isEmpty())
        return;
    const QByteArray frame = Frame(text);
    Log(3, QStringLiteral("reply: %1").arg(QString::fromLatin1(frame.toHex())));
    m_tcp->socket()->write(frame);
}

void MeasurexLink::SlotReadyRead()
{
    const QByteArray bytes = m_tcp->socket()->readAll();
    Log(3, QStringLiteral("TCP link %1 byte(s) available: %2").arg(bytes.size()).arg(QString::fromLatin1(bytes.toHex())));
    // TCP keeps no message boundaries: one read may hold part of a frame or several. Feeding
    // single bytes lets the receiver carry a partial frame over to the next call, and each
    // finished frame is handled before the next byte is taken.
    for (const char byte : bytes) {
        switch (m_receiver.take(byte)) {
        case Receiver::Enq:
        case Receiver::EnqAtReset:
            SendChar(ACK);
            break;
        case Receiver::FrameDone:
            TakeFrame(m_receiver.frame());
            break;
        case Receiver::None:
            break;
        }
    }
}

void MeasurexLink::TakeFrame(const QByteArray &frame)
{
    // The check runs on the bytes as they came: upper-casing first would flip bit 0x20 of a
    // lower-case BCC and refuse a good frame.
    quint8 received = 0;
    quint8 computed = 0;
    switch (CheckFrame(frame, &received, &computed)) {
    case Check::NullOrOversize:
        Log(1, QStringLiteral("incoming Measurex standard link message is oversize or null message, replying <NAK>"));
        SendChar(NAK);
        return;
    case Check::MissingStxEtx:
        Log(1, QStringLiteral("incoming Measurex standard link message is missing STX or ETX, replying <NAK>"));
        SendChar(NAK);
        return;
    case Check::BadChecksum:
        Log(1, QStringLiteral("incoming Measurex standard link message checksum error %1/%2, replying <NAK>")
                   .arg(Hex2(received), Hex2(computed)));
        SendChar(NAK);
        return;
    case Check::Good:
        break;
    }
    // Drops the STX in front and the ETX and BCC behind: a 17-byte frame leaves 14 characters of
    // text. Upper-casing is harmless only now that the check is done.
    const QByteArray text = frame.mid(1, frame.size() - 3).toUpper();
    Request request;
    if (!request.read(text, m_newStyle)) {
        Log(1, QStringLiteral("incoming Measurex standard link message shorter than its %1-character header, replying <NAK>")
                   .arg(kHeaderSize));
        SendChar(NAK);
        return;
    }
    // Tested before the ACK, so a message for another station gets neither ACK nor NAK and does
    // not count in the heartbeat.
    if (!AddressedHere(request)) {
        Log(1, QStringLiteral("message for station %1 ignored: %2")
                   .arg(QString::fromLatin1(HexText(request.destination, 2)), QString::fromLatin1(text)));
        return;
    }
    Log(1, QStringLiteral("incoming Measurex standard link message OK, replying <ACK>"));
    // The ACK must leave before Dispatch, which may send a reply frame. It confirms the
    // transmission only; a handler can still refuse the request.
    SendChar(ACK);
    // Counted before Dispatch, so the new heartbeat is written before a reply leaves. The count
    // runs on across reconnects.
    ++m_goodFrames;
    WriteTagValues({m_goodFrames}, HeartBeat, 0);
    Dispatch(request);
}

// Old-style requests are always taken. In new style a configured station accepts that destination
// alone; without one, 0 to 2 pass, and a negative destination is refused.
bool MeasurexLink::AddressedHere(const Request &request) const
{
    if (!m_newStyle)
        return true;
    if (m_station >= 0)
        return request.destination == m_station;
    return request.destination >= 0 && request.destination <= kSetpointDestination;
}

void MeasurexLink::Dispatch(const Request &request)
{
    Log(2, QStringLiteral("src=%1, dst=%2, function=%3, sub_func=%4, start=%5, end=%6")
               .arg(request.source)
               .arg(request.destination)
               .arg(request.function)
               .arg(request.subFunction)
               .arg(request.start)
               .arg(request.end));
    switch (request.function) {
    case 0:
        Function0(request);
        break;
    case 2:
        Function2(request);
        break;
    case 3:
        Function3(request);
        break;
    case 5:
        Function5(request);
        break;
    case 6:
        Function6(request);
        break;
    default:
        // An unknown function is answered with error 1. Old style puts zeros in the address
        // fields: function 7 is answered with the text "00000107101".
        if (m_newStyle)
            ReplyError(request.function, request.destination, request.source, 1);
        else
            ReplyError(request.function, 0, 0, 1);
        break;
    }
}

} // namespace jvl
