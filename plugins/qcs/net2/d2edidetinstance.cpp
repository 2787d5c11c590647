#include "d2edidetinstance.h"

#include <jorvcore/base/timescale.h>
#include <jorvcore/tags/publication.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/handlersteps.h>
#include <jorvlib/tagpreparation.h>
#include <jorvlib/tagtable.h>

#include <jorvcore/base/logtext.h>

#include <cmath>
#include <limits>

#include <netinet/in.h>
#include <sys/socket.h>

namespace jvl {

using namespace net2;

Q_LOGGING_CATEGORY(lcNet2, "jorv.plugin.d2edid")

namespace {

using Spec = TagSpecFor<D2EdidetInstance>;

constexpr int kTcpUserTimeout = 18;  // option number at level TCP: the user time-out in ms

JorvVArray CaptureDefaults(const D2EdidetInstance &)
{
    JorvVArray values(3 * D2EdidetInstance::kMaxRows);
    std::fill(values.begin(), values.end(), QVariant(-1));
    const int rows[3][3] = {{12001, 0, 500}, {10001, 0, 500}, {12102, 0, 500}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            values[3 * r + c] = rows[r][c];
    return values;
}

void LinkChanged(D2EdidetInstance &t, const TagUpdate &)
{
    t.CloseLink();
}

void PortChanged(D2EdidetInstance &t, const TagUpdate &u)
{
    t.PortWritten(u.values);
}

void CaptureChanged(D2EdidetInstance &t, const TagUpdate &)
{
    t.CloseLink();
    t.RebuildItems();
}

const Spec kSetup[] = {
    Spec(".D2Edid.CaptureInfo", TagKind::StoredConfiguration, QMetaType::Int, -1, "Net2 ID, Net2 Path, NbrElements")
        .columns(3)
        .rows(D2EdidetInstance::kMaxRows)
        .initialValues(&CaptureDefaults)
        .handler(&CaptureChanged)
        .notPrimed(),
    Spec(".D2Edid.HostIP", TagKind::StoredConfiguration, QMetaType::QString, QStringLiteral("192.168.1.101"),
         "Host IP address of the Net2 server")
        .handler(&LinkChanged)
        .notPrimed(),
    Spec(".D2Edid.HostServicePort", TagKind::StoredConfiguration, QMetaType::Int, 24,
         "Host service port of the Net2 server")
        .handler(&PortChanged)
        .notPrimed(),
    Spec(".D2Edid.PollTime", TagKind::StoredConfiguration, QMetaType::QString, 5, "Net2 poll time in seconds"),
    Spec(".D2Edid.Connected", TagKind::Volatile, QMetaType::Bool, false, "Net2 link connection status"),
};

QVariant Value(const DriverInstance &t, const char *suffix)
{
    BridgePublication *tag = t.Tag(QLatin1String(suffix));
    QVariant value;
    if (!tag || tag->RequestData(value, 0) < 1)
        return QVariant();
    return value;
}

} // namespace

D2EdidetInstance::D2EdidetInstance(PluginInterface *plugin, QString name, const QStringList &arguments)
    : DriverInstance(plugin, name, &lcNet2)
{
    if (!OpenDatabase(InstanceName()))
        return;
    CreateTags(MakeTagTable(kSetup));
    // "<name>.D2Edid.HostIP=" and the like seed the stored link settings before the first
    // connect (an installer's or a test's loopback server).
    bool portRefused = false;
    for (const char *suffix : {".D2Edid.HostIP", ".D2Edid.HostServicePort", ".D2Edid.PollTime"}) {
        const QString given = GetParameterText(arguments, InstanceName() + QLatin1String(suffix));
        if (given.isEmpty())
            continue;
        QVariant value(given);
        if (qstrcmp(suffix, ".D2Edid.HostServicePort") == 0) {
            // A port that is none connects nowhere, neither to the one stored before.
            const int port = TakePort(value, QStringLiteral("the argument"));
            portRefused = port < 0;
            if (portRefused)
                continue;
            value = port;
        }
        if (BridgePublication *tag = Tag(QLatin1String(suffix))) {
            JorvVArray seeded{value};
            tag->Update(seeded, 0, QString());
        }
    }
    if (!portRefused)
        m_port = TakePort(Value(*this, ".D2Edid.HostServicePort"), QStringLiteral("the stored port"));
    RebuildItems();
    connect(&m_socket, &QTcpSocket::connected, this, &D2EdidetInstance::SlotConnected);
    connect(&m_socket, &QTcpSocket::disconnected, this, &D2EdidetInstance::SlotDisconnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &D2EdidetInstance::SlotBytesReady);
    connect(&m_timer, &QTimer::timeout, this, &D2EdidetInstance::SlotTimeout);
    m_timer.start(ScaledInterval(kTick));
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(ScaledInterval(kAnswerTimeout));
    connect(&m_deadline, &QTimer::timeout, this, &D2EdidetInstance::AnswerTimedOut);
}

D2EdidetInstance::~D2EdidetInstance()
{
    m_timer.stop();
    m_deadline.stop();
    disconnect(&m_socket, nullptr, this, nullptr);
    m_socket.abort();
    DeleteItems();
    DeleteTags();
    CloseDatabase();
}

void D2EdidetInstance::CloseLink()
{
    m_socket.abort();
    SlotDisconnected();
}

int D2EdidetInstance::TakePort(const QVariant &value, const QString &what)
{
    qint64 port = 0;
    const elements::WireField field = elements::WireField::Unsigned(16);
    if (elements::ToField(value, field, &port))
        return int(port);
    Log(1, QStringLiteral("*** %1: no connection ***")
               .arg(elements::UnfitElementText(InstanceName() + QStringLiteral(".D2Edid.HostServicePort"), 0, value,
                                     field.Describe(), QStringLiteral("a TCP port (%1)").arg(what))));
    return -1;
}

void D2EdidetInstance::PortWritten(const JorvVArray &values)
{
    qint64 port = 0;
    const elements::WireField field = elements::WireField::Unsigned(16);
    BridgePublication *tag = Tag(QStringLiteral(".D2Edid.HostServicePort"));
    if (values.size() == 1 && elements::ToField(values.at(0), field, &port)) {
        m_port = int(port);
        CloseLink();
        return;
    }
    if (tag)
        LogUnfitElement(*this, tag->getName(), 0, values.value(0), field, QStringLiteral("a TCP port"));
    if (tag && m_port >= 0)
        UpdateValue(tag, m_port, 0);
}

void D2EdidetInstance::DeleteItems()
{
    for (Item *item : qAsConst(m_items)) {
        delete item->tag;
        delete item;
    }
    m_items.clear();
}

void D2EdidetInstance::RebuildItems()
{
    DeleteItems();
    m_writes.clear();
    m_itemIndex = 0;
    BridgePublication *capture = Tag(QStringLiteral(".D2Edid.CaptureInfo"));
    JorvVArray rows;
    if (capture)
        capture->RequestData(rows, 0, 0);
    // Rows are read while all three of their values exist; a value that is no 32-bit whole
    // number (ID and PATH go out as such) or is -1 ends the list, the first with a line.
    const elements::WireField int32 = elements::WireField::Signed(32);
    for (int r = 0; r < kMaxRows && 3 * r + 2 < rows.size(); ++r) {
        qint64 row[3] = {};
        int unfit = -1;
        for (int c = 0; c < 3 && unfit < 0; ++c)
            if (!elements::ToField(rows.at(3 * r + c), int32, &row[c]))
                unfit = c;
        if (unfit >= 0) {
            Log(1, QStringLiteral("*** %1: capture rows end here ***")
                       .arg(elements::UnfitElementText(capture->getName(), 3 * r + unfit, rows.at(3 * r + unfit),
                                             int32.Describe(), QStringLiteral("a capture row's 32-bit field"))));
            break;
        }
        const int id = int(row[0]);
        const int path = int(row[1]);
        const int count = int(row[2]);
        if (id == -1 || path == -1 || count == -1)
            break;
        const auto same = [&](const Item *item) { return item->descriptor.id == id && item->descriptor.path == path; };
        if (std::any_of(m_items.cbegin(), m_items.cend(), same)) {
            Log(0, QStringLiteral("*** error: duplicate ID.PATH %1.%2 ***").arg(id).arg(path));
            continue;
        }
        auto *item = new Item;
        item->descriptor.id = id;
        item->descriptor.path = path;
        const int n = qMax(0, count);
        item->capacity = n;
        item->tag = new Publication(Plugin(), InstanceName() + QStringLiteral(".D2Edid.%1.%2").arg(id).arg(path),
                                    UserDataProperty(QStringLiteral("D2EdidetInstance Publication"), n, 1,
                                                     QMetaType::Int, true),
                                    this);
        JorvVArray zeros(n);
        std::fill(zeros.begin(), zeros.end(), QVariant(0));
        item->inForce = zeros;
        if (n > 0)
            item->tag->Update(zeros, 0, QStringLiteral("publisher"));
        connect(item->tag, &Publication::RequestedUpdateCompleted, this,
                [this, item](const JorvVArray &values, int index, const QVariant &) { ItemWritten(item, values, index); });
        m_items.append(item);
    }
}

QVector<Descriptor> D2EdidetInstance::Descriptors() const
{
    QVector<Descriptor> descriptors;
    for (const Item *item : m_items)
        descriptors.append(item->descriptor);
    return descriptors;
}

void D2EdidetInstance::SlotTimeout()
{
    bool pollOk = false;
    const int poll = Value(*this, ".D2Edid.PollTime").toInt(&pollOk);
    if (!m_connected && m_socket.state() == QAbstractSocket::UnconnectedState) {
        if (m_port < 0)
            return;
        m_socket.connectToHost(Value(*this, ".D2Edid.HostIP").toString(), quint16(m_port), QIODevice::ReadWrite,
                               QAbstractSocket::AnyIPProtocol);
        m_pollCounter = 0;
        m_state = 0;
        m_deadline.start();
        return;
    }
    if (!pollOk || ++m_pollCounter < poll)
        return;
    m_pollCounter = 0;
    if (m_state != 5)
        return;
    if (!m_writes.isEmpty()) {
        m_state = 4;
        Send(m_writes.takeFirst());
    } else {
        m_state = 2;
        Send(Poll(m_session, m_items.size()));
    }
}

void D2EdidetInstance::SlotConnected()
{
    m_connected = true;
    PublishValue(".D2Edid.Connected", true);
    bool ok = false;
    const int poll = Value(*this, ".D2Edid.PollTime").toInt(&ok);
    // Twice the poll time in ms; a poll time whose time-out an int does not hold (or a
    // negative one) sets none rather than a wrapped one.
    const qint64 timeout = qint64(poll) * 2000;
    if (ok && timeout >= 0 && timeout <= std::numeric_limits<qint32>::max()) {
        const qint32 option = qint32(timeout);
        ::setsockopt(int(m_socket.socketDescriptor()), IPPROTO_TCP, kTcpUserTimeout, &option, sizeof option);
    } else if (ok) {
        Log(1, QStringLiteral("*** poll time %1 s gives no TCP user time-out in ms: none set").arg(poll));
    }
    m_reader.reset();
    Send(Registration(Descriptors()));
    m_state = 1;
}

void D2EdidetInstance::SlotDisconnected()
{
    if (m_connected)
        Log(1, QStringLiteral("Net2 link disconnected"));
    m_deadline.stop();
    m_connected = false;
    PublishValue(".D2Edid.Connected", false);
    m_state = 0;
    m_reader.reset();
}

void D2EdidetInstance::SlotBytesReady()
{
    m_reader.append(m_socket.readAll());
    QByteArray payload;
    for (;;) {
        switch (m_reader.next(&payload)) {
        case Reader::Incomplete:
            return;
        case Reader::Broken:
            Log(0, QStringLiteral("*** message length out of range, link closed"));
            CloseLink();
            return;
        case Reader::Message:
            TakePayload(payload);
            break;
        }
    }
}

void D2EdidetInstance::AnswerTimedOut()
{
    static const char *const kWaitingFor[] = {"connection", "registration", "poll", "item read", "write"};
    if (m_state < 0 || m_state > 4 || (m_state == 0 && m_socket.state() == QAbstractSocket::UnconnectedState))
        return;
    Log(0, QStringLiteral("*** no whole answer to the %1 within %2 ms (%3 bytes of it came), link closed")
               .arg(QLatin1String(kWaitingFor[m_state]))
               .arg(kAnswerTimeout)
               .arg(m_reader.buffered()));
    CloseLink();
}

void D2EdidetInstance::TakePayload(const QByteArray &payload)
{
    switch (m_state) {
    case 1:
        if (!ReadSessionId(payload, &m_session)) {
            Log(0, QStringLiteral("*** registration answer of %1 bytes without session id").arg(payload.size()));
            return;
        }
        m_state = 2;
        Send(Poll(m_session, m_items.size()));
        return;
    case 2: {
        bool complete = false;
        const QVector<Descriptor> descriptors = ReadPollAnswer(payload, m_items.size(), &complete);
        if (!complete)
            Log(1, QStringLiteral("*** poll answer holds %1 of %2 descriptors").arg(descriptors.size()).arg(m_items.size()));
        for (int i = 0; i < descriptors.size(); ++i)
            m_items[i]->descriptor = descriptors.at(i);
        m_itemIndex = 0;
        if (!NextItemRead())
            Idle();
        return;
    }
    case 3: {
        Descriptor d;
        QVector<QVariant> values;
        if (ReadItemAnswer(payload, INT_MAX, &d, &values)) {
            // One item is asked at a time: an answer that names another (a damaged ID or PATH)
            // is no answer to it, and its values belong to no item.
            Item *asked = m_items.value(m_itemIndex - 1);
            if (asked && asked->descriptor.sameItem(d)) {
                asked->descriptor = d;
                asked->acknowledged = d.stamp;
                if (d.valid == 1 && ValueSize(d.type) > 0)
                    Publish(asked, values);
            } else if (LogThisRepeat(++m_strayAnswers)) {
                Log(0, QStringLiteral("*** answer for item %1.%2 while %3 was asked, dropped (%4 so far)")
                           .arg(d.id)
                           .arg(d.path)
                           .arg(asked ? QStringLiteral("%1.%2").arg(asked->descriptor.id).arg(asked->descriptor.path)
                                      : QStringLiteral("none"))
                           .arg(m_strayAnswers));
            }
        } else {
            Log(1, QStringLiteral("*** item answer of %1 bytes cut short").arg(payload.size()));
        }
        if (!NextItemRead())
            Idle();
        return;
    }
    case 4: {
        Descriptor d;
        if (ReadWriteAnswer(payload, &d)) {
            for (Item *item : qAsConst(m_items)) {
                if (item->descriptor.sameItem(d)) {
                    item->descriptor = d;
                    item->acknowledged = d.stamp;
                    break;
                }
            }
        } else {
            Log(1, QStringLiteral("*** write answer of %1 bytes cut short").arg(payload.size()));
        }
        if (m_writes.isEmpty())
            Idle();
        else
            Send(m_writes.takeFirst());
        return;
    }
    }
}

void D2EdidetInstance::Publish(Item *item, const QVector<QVariant> &values)
{
    JorvVArray held;
    item->tag->RequestData(held, 0, 0);
    const int n = qMin(values.size(), item->capacity);
    JorvVArray update;
    update.reserve(n);
    int refused = 0;
    for (int i = 0; i < n; ++i) {
        const QVariant &v = values.at(i);
        const int type = v.userType();
        if ((type == QMetaType::Double || type == QMetaType::Float) && !std::isfinite(v.toDouble())) {
            // The value in force stays; a position never filled keeps the tag's start value.
            ++refused;
            update.append(i < held.size() ? held.at(i) : QVariant(0));
        } else {
            update.append(v);
        }
    }
    if (refused > 0) {
        m_nonFiniteRefused += quint64(refused);
        if (LogThisRepeat(++m_nonFiniteAnswers))
            Log(0, QStringLiteral("*** %1 non-finite values of item %2.%3 refused, the values in force kept (%4 "
                                  "values in %5 answers so far)")
                       .arg(refused)
                       .arg(item->descriptor.id)
                       .arg(item->descriptor.path)
                       .arg(m_nonFiniteRefused)
                       .arg(m_nonFiniteAnswers));
    }
    // The answer holds the item whole: a shorter one shortens the tag, so that no value of
    // an earlier answer stays behind it.
    if (update.size() < held.size())
        item->tag->Clear();
    item->tag->Update(update, 0, QStringLiteral("publisher"));
    item->inForce = update;
}

bool D2EdidetInstance::NextItemRead()
{
    while (m_itemIndex < m_items.size()) {
        m_state = 3;
        const Item *item = m_items.at(m_itemIndex++);
        if (item->acknowledged == item->descriptor.stamp)
            continue;
        Send(ItemRead(item->descriptor));
        return true;
    }
    return false;
}

void D2EdidetInstance::ItemWritten(Item *item, const JorvVArray &values, int index)
{
    if (item->descriptor.valid == 0)
        return;
    int refused = -1;
    const QByteArray message = Write(item->descriptor, index, QVector<QVariant>(values.begin(), values.end()), &refused);
    if (message.isEmpty()) {
        if (ValueSize(item->descriptor.type) == 0) {
            Log(1, QStringLiteral("write to %1 not sent: item type %2 carries no values")
                       .arg(item->tag->getName())
                       .arg(item->descriptor.type));
            return;
        }
        // Nothing of the write goes out; the tag shows the values in force again.
        Log(1, elements::UnfitElementLine(item->tag->getName(), index + refused, values.value(refused),
                                          TypeRange(item->descriptor.type),
                                          QStringLiteral("a type %1 value of the Net2 item").arg(item->descriptor.type)));
        ShowInForce(item);
        return;
    }
    // Only a write that goes out or waits its turn is in force; a dropped one is not.
    const auto takeInForce = [&] {
        for (int k = 0; k < values.size(); ++k) {
            if (index + k >= item->inForce.size())
                item->inForce.resize(index + k + 1);
            item->inForce[index + k] = values.at(k);
        }
    };
    if (m_state == 5) {
        takeInForce();
        m_state = 4;
        Send(message);
    } else if (m_writes.size() < kMaxQueuedWrites) {
        takeInForce();
        m_writes.append(message);
    } else {
        Log(0, QStringLiteral("*** write queue full (%1), write to %2 dropped").arg(kMaxQueuedWrites).arg(item->tag->getName()));
        ShowInForce(item);
    }
}

void D2EdidetInstance::ShowInForce(Item *item)
{
    JorvVArray held;
    item->tag->RequestData(held, 0, 0);
    if (held.size() > item->inForce.size())
        item->tag->Clear();
    JorvVArray inForce = item->inForce;
    if (!inForce.isEmpty())
        item->tag->Update(inForce, 0, QStringLiteral("publisher"));
}

void D2EdidetInstance::Send(const QByteArray &payload)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    m_socket.write(Frame(payload));
    m_deadline.start();
}

void D2EdidetInstance::Idle()
{
    m_state = 5;
    m_deadline.stop();
}

} // namespace jvl
