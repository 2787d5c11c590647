/*
 * Creates the QCS link's instance from its argument words and looks after its device from opening
 * to teardown. Create picks the serial or TCP form and calls the matching constructor, which runs
 * the shared private constructor, records its device and has SetupInstance open the database and
 * create the tags. The TCP form then wires its transport to LinkUp and LinkDown and begins
 * connecting. Those two keep m_connected, by which Device() decides whether a TCP link has a
 * socket to write to.
 */
#include "siemens3964rinstance.h"

#include "siemens3964rtags.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/conversions.h>
#include <jorvlib/modbuslinksettings.h>
#include <jorvlib/tagpreparation.h>
#include <jorvlib/transporttcp.h>

namespace jvl {

Q_LOGGING_CATEGORY(lcSiemens3964R, "jorv.plugin.z5-3964i")

namespace {

constexpr quint16 kDefaultTcpPort = 4001;
constexpr int kFirstConnectDelay = 1000;  // ms from construction to the first connect
constexpr int kConnectWait = 2000;        // ms a connect may take

void LogLine(const char *text)
{
    qCDebug(lcSiemens3964R).noquote() << "z5-3964I:" << text;
}

void LogLine(const QString &text)
{
    qCDebug(lcSiemens3964R).noquote() << "z5-3964I:" << LogSafeText(text);
}

} // namespace

// The number of comma-separated fields chooses the form: "/dev/ttyS0,9600,E,8,1" gives five and is
// serial, while "host:4002" gives one and is TCP.
DriverInstance *Siemens3964RInstance::Create(PluginInterface *plugin, const QString &name,
                                             const QStringList &arguments)
{
    const QString settings = GetParameterText(arguments, name + QStringLiteral(".Link.Settings"));
    const bool threaded = GetParameterFlag(arguments, name + QStringLiteral(".Link.Threaded"));
    const QString form = threaded ? QStringLiteral("threaded") : QStringLiteral("unthreaded");
    if (settings.isEmpty())
        return nullptr;

    // Empty fields count, so a port name followed by a bare comma is still taken as serial and not
    // as a host name.
    const QStringList serial = settings.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (serial.size() >= 2) {
        LogLine(QStringLiteral("SERIAL LINK <%1> @ %2").arg(name, settings));
        auto *port = new QSerialPort;
        port->setPortName(serial.first());
        // The settings are applied before the port is opened; if they cannot be read, open() is
        // not tried.
        if (!Conversions::String2SerialSettings(port, settings) || !port->open(QIODevice::ReadWrite)) {
            LogLine(QStringLiteral("unable to open SERIAL instance <%1> @ %2").arg(name, settings));
            delete port;
            return nullptr;
        }
        port->clearError();
        LogLine(QStringLiteral("creating %1 SERIAL instance <%2> @ %3")
                    .arg(form, name, Conversions::SerialSettings2String(port, false)));
        // The instance owns the port from here on; up to this point a failure has to delete it.
        return new Siemens3964RInstance(plugin, name, arguments, port);
    }

    // A host without a colon gives one part and keeps the default port; parts after the second are
    // ignored.
    const QStringList address = settings.split(QLatin1Char(':'));
    LogLine(QStringLiteral("TCP/IP LINK <%1> @ %2").arg(name, settings));
    quint16 port = kDefaultTcpPort;
    QString unfit;
    // A port number beyond 1..65535, however long, names no converter: refused, never taken
    // as the default port.
    if (address.size() > 1 && !ReadTcpPortPart(address.at(1), &port, &unfit)) {
        LogLine(QStringLiteral("unable to open TCP/IP instance <%1> @ %2").arg(name, settings));
        return nullptr;
    }
    LogLine(QStringLiteral("creating %1 TCP/IP instance <%2> @ %3:%4").arg(form, name, address.first()).arg(port));
    return new Siemens3964RInstance(plugin, name, arguments, address.first(), port);
}

// The part both forms share. The argument list has been moved into m_arguments, so the body must
// read that member and not the emptied parameter.
Siemens3964RInstance::Siemens3964RInstance(PluginInterface *plugin, QString name, QStringList arguments)
    : DriverInstance(plugin, name, &lcSiemens3964R), m_arguments(std::move(arguments))
{
    m_linkSettings = GetParameterText(m_arguments, name + QStringLiteral(".Link.Settings"));
    m_threaded = GetParameterFlag(m_arguments, name + QStringLiteral(".Link.Threaded"));
    // Single shot, because SlotReplyTimeout sends one control character and starts the timer again
    // only while more are queued.
    m_pacingTimer.setSingleShot(true);
    m_pacingTimer.setInterval(ScaledInterval(kPacingPeriod));
    connect(&m_pacingTimer, &QTimer::timeout, this, &Siemens3964RInstance::SlotReplyTimeout);
}

Siemens3964RInstance::Siemens3964RInstance(PluginInterface *plugin, QString name, QStringList arguments,
                                           QSerialPort *port)
    : Siemens3964RInstance(plugin, std::move(name), std::move(arguments))
{
    m_serial = port;
    m_serial->setParent(this);
    m_deviceName = port->portName();
    // The port arrives open, so this form counts as connected at once and does not pass through
    // LinkUp.
    m_connected = true;
    connect(m_serial, &QSerialPort::readyRead, this, &Siemens3964RInstance::SlotBytesReady);
    connect(m_serial, &QSerialPort::errorOccurred, this, &Siemens3964RInstance::SlotErrorOccurred);
    SetupInstance();
}

Siemens3964RInstance::Siemens3964RInstance(PluginInterface *plugin, QString name, QStringList arguments,
                                           QString host, quint16 port)
    : Siemens3964RInstance(plugin, std::move(name), std::move(arguments))
{
    m_host = std::move(host);
    m_port = port;
    m_deviceName = QStringLiteral("%1:%2").arg(m_host).arg(m_port);
    auto transport = std::make_unique<TcpTransport>(QStringLiteral("QCS serial converter over TCP"), kConnectWait);
    transport->setEndpoint(m_host, m_port);
    // The plain pointer must be taken before the move, which leaves the local transport empty.
    m_tcp = transport.get();
    m_links.addLink(std::move(transport));
    // Tags come before the link starts, because LinkUp and LinkDown publish to them.
    SetupInstance();
    StartTcpLink();
}

// Timers and device signals are cut first, so that closing the device does not call back into a
// half-destroyed instance. The final disconnected state is published while its tag still exists,
// and the database closes last.
Siemens3964RInstance::~Siemens3964RInstance()
{
    m_pacingTimer.stop();
    m_links.stopReconnect();
    if (m_tcp)
        disconnect(m_tcp->socket(), nullptr, this, nullptr);
    if (m_serial) {
        disconnect(m_serial, nullptr, this, nullptr);
        m_serial->close();
        delete m_serial;
        m_serial = nullptr;
    }
    m_links.releaseAll();
    m_connected = false;
    PublishValue(".Link.Connected", false);
    DeleteTags();
    CloseDatabase();
}

void Siemens3964RInstance::SetupInstance()
{
    if (!OpenDatabase(InstanceName()))
        return;
    // CountNak and SendReaction index the counters directly by DB number, so both arrays need
    // their full length before a telegram is handled.
    ResetArray(m_okCounters, rk512::kCounterCount, 0u);
    ResetArray(m_errorCounters, rk512::kCounterCount, 0u);
    CreateTags(Siemens3964RTags::head());
    // The size starts at 0 and can only have been raised by the steps above, so this test has to
    // follow the head tags.
    if (m_extraResponseSize > 0)
        CreateTags(Siemens3964RTags::extraResponse());
    Siemens3964RTags::sizeBlocks(*this);
    CreateTags(Siemens3964RTags::blocks());
    Log(1, QStringLiteral("pacing control characters every %1 ms on device '%2'")
               .arg(m_pacingTimer.interval())
               .arg(m_deviceName));
    m_arguments.clear();
}

// Gives the number of elements for a tag's unit, for example 100 for Databoxes by default; a unit
// not listed counts as one.
int Siemens3964RInstance::TagUnitCount(int unit) const
{
    switch (unit) {
    case Siemens3964RTags::Zones:
        return m_zones;
    case Siemens3964RTags::Databoxes:
        return m_databoxes;
    case Siemens3964RTags::ExtraResponse:
        return m_extraResponseSize;
    }
    return 1;
}

// Null while a TCP link is down: QueueReply then queues nothing, and SlotWrite and
// SlotReplyTimeout skip their write.
QIODevice *Siemens3964RInstance::Device() const
{
    if (m_serial)
        return m_serial;
    if (m_tcp && m_connected)
        return m_tcp->socket();
    return nullptr;
}

void Siemens3964RInstance::SlotErrorOccurred(QSerialPort::SerialPortError error)
{
    // QSerialPort can also signal NoError, for instance when its error is cleared.
    if (error == QSerialPort::NoError)
        return;
    Log(0, QStringLiteral("link error occurred @ device '%1': %2")
               .arg(m_deviceName, Conversions::SerialPortError2String(error)));
}

void Siemens3964RInstance::StartTcpLink()
{
    m_links.setLog([this](int level, const QString &text) { Log(level, text); });
    m_tcp->setAttemptHook(
        [this] { Log(1, QStringLiteral("reconnect timeout occurred @ device '%1':").arg(m_deviceName)); });
    connect(&m_links, &LinkSupervisor::linksUp, this, [this](const QVector<int> &) { LinkUp(); });
    connect(&m_links, &LinkSupervisor::linkReleased, this, [this](int) { LinkDown(); });
    QTcpSocket *socket = m_tcp->socket();
    connect(socket, &QTcpSocket::readyRead, this, &Siemens3964RInstance::SlotBytesReady);
    // A close by the converter becomes a release of link 0, the only one added, which leads to
    // LinkDown. The check keeps a link already released from being released again.
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (m_links.isConnected(0))
            m_links.release(0);
    });
    ApplyLinkTimeout();
    // Follows ApplyLinkTimeout so that the first attempt waits 1000 ms instead of the link
    // timeout, 30000 ms by default. It also runs when that timeout is 0.
    m_links.startReconnect(kFirstConnectDelay);
}

void Siemens3964RInstance::LinkUp()
{
    Log(1, QStringLiteral("connect occurred @ device '%1':").arg(m_deviceName));
    m_links.stopReconnect();
    m_connected = true;
    PublishValue(".Link.Connected", true);
}

void Siemens3964RInstance::LinkDown()
{
    // Kept from before the reset: a release of a link that was not up clears the queue but logs,
    // publishes and rearms nothing.
    const bool wasConnected = m_connected;
    m_connected = false;
    // Control characters for a line that dropped answer nothing on the next one.
    m_replyQueue.clear();
    m_pacingTimer.stop();
    if (!wasConnected)
        return;
    Log(1, QStringLiteral("disconnect occurred @ device '%1':").arg(m_deviceName));
    PublishValue(".Link.Connected", false);
    m_links.armReconnect();
}

// Puts m_linkTimeout into force. Reconnecting runs only while the link is down and the timeout is
// not 0; otherwise it is stopped, with the interval already handed to m_links. The serial form has
// nothing to set.
void Siemens3964RInstance::ApplyLinkTimeout()
{
    if (!m_tcp)
        return;
    m_links.setRetryInterval(m_linkTimeout);
    if (m_linkTimeout != 0 && !m_connected)
        m_links.startReconnect(m_linkTimeout);
    else
        m_links.stopReconnect();
}

} // namespace jvl
