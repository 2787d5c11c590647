/*
 * Plays the router end of a length-framed binary protocol on loopback TCP. Accepted and dialled
 * sockets both end up in adopt(), which offers the stored articles to the new link. From then on
 * readFrom() cuts the incoming bytes into messages and handle() keeps the subscription maps that
 * setValues() consults when it pushes data. Framed output goes through write(), where the
 * process-wide WireFaults may change the bytes, delay them or close the link; sendRaw() goes round
 * that step. Accepting, reading and both timers depend on a running event loop.
 */
#include "qnxroutersimulator.h"

#include <wirefaults.h>

#include <QtCore/QDataStream>
#include <QtCore/QTimer>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace jvl {

namespace {

constexpr int kPblIdSize = 163;

// QDataStream is big-endian by default, so a stream that carries wire integers has to pass through
// here first.
QDataStream &le(QDataStream &s)
{
    s.setByteOrder(QDataStream::LittleEndian);
    s.setFloatingPointPrecision(QDataStream::DoublePrecision);
    return s;
}

// Returns -1 when fewer than four bytes are left at the offset. Four FF bytes give the same
// result, so the value alone does not tell the two apart.
qint32 readInt32(const QByteArray &m, int offset)
{
    if (offset + 4 > m.size())
        return -1;
    QDataStream s(m.mid(offset, 4));
    qint32 v = 0;
    le(s) >> v;
    return v;
}

} // namespace

QnxRouterSimulator::QnxRouterSimulator(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_heartbeat(new QTimer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            // A refused socket is dropped before adopt(), so it gets no offers and does not count
            // in connectionsSoFar().
            if (sim::WireFaults::process().refuseConnection()) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            adopt(socket);
        }
    });
    // Links open when a refusal of connections is switched on are closed as well.
    QTimer *faultCheck = new QTimer(this);
    connect(faultCheck, &QTimer::timeout, this, [this] {
        if (!sim::WireFaults::process().refusing())
            return;
        const QList<QTcpSocket *> links = m_links;  // each abort takes its link off the list
        for (QTcpSocket *socket : links)
            socket->abort();
    });
    faultCheck->start(100);
    connect(m_heartbeat, &QTimer::timeout, this, [this] {
        // The literal's explicit \0 is part of its size, so a beat is 1 + 4 + 5 = 10 bytes. The
        // counter starts at 1 and runs on when the period is changed.
        const QByteArray beat = QByteArray(1, 'Z') + int32(qint32(++m_beats)) + QByteArrayLiteral("beat\0");
        sendMessage(beat);
    });
}

QnxRouterSimulator::~QnxRouterSimulator()
{
    // Runs while the members still exist: each abort makes the disconnected handler edit m_links,
    // m_buffers and the subscription maps.
    disconnectAll();
}

bool QnxRouterSimulator::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 QnxRouterSimulator::port() const
{
    return m_server->serverPort();
}

void QnxRouterSimulator::connectTo(quint16 port, const QHostAddress &from)
{
    auto *socket = new QTcpSocket(this);
    // Any other address, null included, is ignored and the system picks the source address.
    if (!from.isNull() && from.isLoopback())
        socket->bind(from);
    connect(socket, &QTcpSocket::connected, this, [this, socket] { adopt(socket); });
    // A failed dial never reaches adopt(), so no disconnected handler is there to delete the
    // socket; this one does it.
    connect(socket, &QTcpSocket::errorOccurred, this, [socket](QAbstractSocket::SocketError) {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
    });
    socket->connectToHost(QHostAddress::LocalHost, port);
}

void QnxRouterSimulator::disconnectAll()
{
    const QList<QTcpSocket *> links = m_links;
    for (QTcpSocket *socket : links)
        socket->abort();
}

// The handlers are connected before the first offer is written, because write() may close the link
// and the disconnected handler must then clean up. Offers go out sorted by article name, the order
// of the map, not in the order of addArticle().
void QnxRouterSimulator::adopt(QTcpSocket *socket)
{
    m_links.append(socket);
    ++m_connectionsSoFar;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_links.removeAll(socket);
        m_buffers.remove(socket);
        // A link's subscriptions end with it; otherwise setValues() would go on sending to a
        // socket that is gone.
        for (auto it = m_subscriptionLinks.begin(); it != m_subscriptionLinks.end();) {
            if (it.value() == socket) {
                m_subscriptions.remove(it.key());
                it = m_subscriptionLinks.erase(it);
            } else {
                ++it;
            }
        }
        // Deleted later, not here, because this code runs inside the socket's own signal.
        socket->deleteLater();
        emit connectionsChanged(m_links.size());
    });
    for (auto it = m_articles.cbegin(); it != m_articles.cend(); ++it)
        offer(socket, it.key(), it.value());
    emit connectionsChanged(m_links.size());
}

// One read may bring part of a message or several, so the rest waits in m_buffers for the next
// call. Example: 05 00 00 00 followed by 'K' and a 4-byte id gives length 5, and 9 bytes leave the
// buffer.
void QnxRouterSimulator::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    while (buffer.size() >= 4) {
        const qint32 length = readInt32(buffer, 0);
        // The 4 is taken from the buffer's size rather than added to the length, which could
        // overflow for a length near the qint32 maximum.
        if (length < 0 || buffer.size() - 4 < length)
            return;
        const QByteArray message = buffer.mid(4, length);
        buffer.remove(0, 4 + length);
        handle(socket, message);
    }
}

// Every message is recorded first, known command or not. A subscribe has the id at offset 1, the
// name's length at 5, two fields at 9 and 13 that are not read, and the name at 17. It is stored
// even when no such article exists or answers are off. Ids share one map across links, so a
// repeated id replaces the earlier entry.
void QnxRouterSimulator::handle(QTcpSocket *socket, const QByteArray &message)
{
    m_received.append(message);
    if (!message.isEmpty() && message.at(0) == 'C' && message.size() >= 17) {
        const qint32 id = readInt32(message, 1);
        const qint32 length = readInt32(message, 5);
        const QString name = QString::fromLatin1(message.mid(17, length));
        m_subscriptions.insert(id, name);
        m_subscriptionLinks.insert(id, socket);
        const auto article = m_articles.constFind(name);
        if (m_answer && article != m_articles.cend()) {
            // The data goes last, so a client that has seen 'D' already holds 'G' and 'O'.
            QByteArray g = QByteArray(1, 'G') + int32(id) + int32(kPblIdSize) + pblId(name);
            write(socket, g);
            write(socket, QByteArray(1, 'O') + int32(id));
            sendData(socket, id, name, 0, article->values);
        }
    } else if (!message.isEmpty() && message.at(0) == 'K' && message.size() >= 5) {
        const qint32 id = readInt32(message, 1);
        m_subscriptions.remove(id);
        m_subscriptionLinks.remove(id);
    }
    // Emitted after the maps have changed, so a directly connected slot sees the new subscription
    // state.
    emit messageReceived(message);
}

void QnxRouterSimulator::offer(QTcpSocket *socket, const QString &name, const Article &article)
{
    QByteArray m;
    switch (article.offer) {
    case Offer::Plain:
        m = QByteArray(1, 'A') + name.toLatin1() + '\0';
        break;
    case Offer::Header: {
        m = QByteArray(1, 'a') + name.toLatin1() + '\0';
        // Cut to 256 bytes and filled to 257, so at least one NUL ends the text. The block after
        // the name is therefore always 1 + 4 + 257 + 4 + 4 + 4 + 1 = 275 bytes, with the count at
        // offset 270.
        QByteArray text = article.headerText.left(256);
        text.append(QByteArray(257 - text.size(), '\0'));
        m += char(article.type) + int32(7) + text + int32(8) + int32(9) + int32(article.count) + char(1);
        break;
    }
    case Offer::ShortHeader:
        m = QByteArray(1, 'r') + name.toLatin1() + '\0' + article.headerText + '\0';
        m += char(article.type) + int32(7) + int32(8) + int32(9) + int32(article.count) + char(1);
        break;
    }
    write(socket, m);
}

void QnxRouterSimulator::addArticle(const QString &name, int type, int count, Offer offerAs, int elementSize,
                                    const QByteArray &headerText)
{
    Article a;
    a.type = type;
    a.count = count;
    a.elementSize = elementSize;
    a.offer = offerAs;
    a.headerText = headerText.isNull() ? name.toLatin1() : headerText;
    // Adding a name again takes a new number, and with it a new publisher id.
    a.number = ++m_articleNumbers;
    for (int i = 0; i < count; ++i)
        a.values.append(type == 5 ? QVariant(QByteArray(elementSize, '\0')) : QVariant(0));
    m_articles.insert(name, a);
    for (QTcpSocket *socket : qAsConst(m_links))
        offer(socket, name, a);
}

void QnxRouterSimulator::removeArticle(const QString &name)
{
    // Subscriptions to the name stay in the maps, but setValues() sends them nothing until the
    // article is added again.
    m_articles.remove(name);
    sendMessage(QByteArray(1, 'X') + name.toLatin1() + '\0');
}

void QnxRouterSimulator::setValues(const QString &name, int index, const QVariantList &values)
{
    auto article = m_articles.find(name);
    if (article == m_articles.end())
        return;
    // Writing past the end fills the gap with zeros: two values at index 3 of a 2-element article
    // grow it to 5.
    while (article->values.size() < index + values.size())
        article->values.append(QVariant(0));
    for (int i = 0; i < values.size(); ++i)
        article->values[index + i] = values.at(i);
    // Only the changed range goes out, with its start index, and also when answers to subscribes
    // are switched off.
    for (auto it = m_subscriptions.cbegin(); it != m_subscriptions.cend(); ++it)
        if (it.value() == name)
            sendData(m_subscriptionLinks.value(it.key()), it.key(), name, index, values);
}

// The bytes count up from number * 31 modulo 256: article 1 starts at 31 and ends at 193, article
// 2 starts at 62. An unknown name has number 0.
QByteArray QnxRouterSimulator::pblId(const QString &name) const
{
    const int number = m_articles.value(name).number;
    QByteArray id(kPblIdSize, '\0');
    for (int i = 0; i < kPblIdSize; ++i)
        id[i] = char((number * 31 + i) & 0xff);
    return id;
}

void QnxRouterSimulator::setHeartbeatPeriod(int milliseconds)
{
    m_heartbeat->stop();
    if (milliseconds > 0)
        m_heartbeat->start(milliseconds);
}

void QnxRouterSimulator::sendMessage(const QByteArray &message)
{
    for (QTcpSocket *socket : qAsConst(m_links))
        write(socket, message);
}

void QnxRouterSimulator::sendRaw(const QByteArray &bytes)
{
    for (QTcpSocket *socket : qAsConst(m_links))
        socket->write(bytes);
}

QList<QByteArray> QnxRouterSimulator::received(char command) const
{
    QList<QByteArray> out;
    for (const QByteArray &m : m_received)
        if (!m.isEmpty() && m.at(0) == command)
            out.append(m);
    return out;
}

// The map runs in ascending order, so the highest id wins; it is the newest as long as the client
// hands out rising ids.
qint32 QnxRouterSimulator::subscriptionId(const QString &name) const
{
    qint32 newest = -1;
    for (auto it = m_subscriptions.cbegin(); it != m_subscriptions.cend(); ++it)
        if (it.value() == name)
            newest = it.key();
    return newest;
}

QByteArray QnxRouterSimulator::int32(qint32 value)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    le(s) << value;
    return out;
}

// The id is padded or cut to 163 bytes, which fixes the offsets: index at 172, count at 176,
// element size at 180, type at 184, elements from 185.
QByteArray QnxRouterSimulator::dataMessage(qint32 id, const QByteArray &pblid, int index, int count,
                                           int elementSize, int type, const QByteArray &elements)
{
    return QByteArray(1, 'D') + int32(id) + int32(kPblIdSize) + pblid.leftJustified(kPblIdSize, '\0', true)
        + int32(index) + int32(count) + int32(elementSize) + char(type) + elements;
}

QByteArray QnxRouterSimulator::encode(int type, int elementSize, const QVariantList &values)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    le(s);
    for (const QVariant &v : values) {
        switch (type) {
        case 0: s << quint8(v.toUInt()); break;
        case 1: s << quint16(v.toUInt()); break;
        case 2: s << quint32(v.toUInt()); break;
        case 3:
            // With the double precision set by le(), a float would be written as 8 bytes instead
            // of 4.
            s.setFloatingPointPrecision(QDataStream::SinglePrecision);
            s << float(v.toDouble());
            s.setFloatingPointPrecision(QDataStream::DoublePrecision);
            break;
        case 4: s << v.toDouble(); break;
        default: {
            // Padded or cut to the element size so that the next element starts where the reader
            // expects it; writeRawData() adds no length of its own.
            const QByteArray bytes = v.toByteArray().leftJustified(elementSize, '\0', true);
            s.writeRawData(bytes.constData(), bytes.size());
            break;
        }
        }
    }
    return out;
}

// These widths must match what encode() writes for types 0 to 4.
int QnxRouterSimulator::widthOf(const Article &article) const
{
    static const int widths[] = {1, 2, 4, 4, 8};
    return article.type >= 0 && article.type < 5 ? widths[article.type] : article.elementSize;
}

void QnxRouterSimulator::sendData(QTcpSocket *socket, qint32 id, const QString &name, int index,
                                  const QVariantList &values)
{
    const Article article = m_articles.value(name);
    // An article without elements thus gets 'G' and 'O' but no 'D'.
    if (!socket || values.isEmpty())
        return;
    write(socket, dataMessage(id, pblId(name), index, values.size(), widthOf(article), article.type,
                              encode(article.type, article.elementSize, values)));
}

void QnxRouterSimulator::write(QTcpSocket *socket, const QByteArray &message)
{
    // The length is set before shape() runs, so bytes changed there do not update the prefix.
    const QByteArray framed = int32(message.size()) + message;
    std::vector<uint8_t> bytes(framed.begin(), framed.end());
    int delayMs = 0;
    bool close = false;
    sim::WireFaults::process().shape(&bytes, &delayMs, &close);
    // Sleeps in the simulator's own thread, so the other links wait as well.
    if (delayMs > 0)
        QThread::msleep(ulong(delayMs));
    socket->write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
    if (close) {
        socket->flush();
        socket->disconnectFromHost();
    }
}

} // namespace jvl
