#include "net2simulator.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QtEndian>
#include <QtNetwork/QTcpSocket>

namespace jvl {

using namespace net2;

Net2Simulator::Net2Simulator(qint32 session) : m_session(session)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        QTcpSocket *next = m_server.nextPendingConnection();
        if (!next)
            return;
        dropClient();
        m_client = next;
        m_reader.reset();
        connect(m_client, &QTcpSocket::readyRead, this, &Net2Simulator::takeBytes);
        connect(m_client, &QTcpSocket::disconnected, this, [this, next] {
            if (m_client == next)
                m_client = nullptr;
            next->deleteLater();
        });
    });
    connect(&m_repeat, &QTimer::timeout, this, [this] {
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            Item &item = it.value();
            if (item.values.isEmpty())  // registered only: nothing to report
                continue;
            item.descriptor.stamp += 1;
            if (m_noise <= 0.0 || !m_given.contains(it.key()))
                continue;
            item.values = m_given.value(it.key());
            for (QVariant &value : item.values) {
                const double x = value.toDouble();
                if (x != 0.0)
                    value = x + (2.0 * QRandomGenerator::global()->generateDouble() - 1.0) * m_noise;
            }
        }
    });
}

Net2Simulator::~Net2Simulator()
{
    dropClient();
}

bool Net2Simulator::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

void Net2Simulator::setItem(qint32 id, qint32 path, quint8 type, const QVector<QVariant> &values)
{
    Item &item = m_items[qMakePair(id, path)];
    item.descriptor.id = id;
    item.descriptor.path = path;
    item.descriptor.type = type;
    item.descriptor.valid = 1;
    item.descriptor.count = values.size();
    item.descriptor.stamp += 1;
    item.values = values;
    m_given.insert(qMakePair(id, path), values);
}

void Net2Simulator::repeatItems(int ms, double noise)
{
    m_noise = noise;
    if (ms > 0)
        m_repeat.start(ms);
    else
        m_repeat.stop();
}

Net2Simulator::Item Net2Simulator::item(qint32 id, qint32 path) const
{
    return m_items.value(qMakePair(id, path));
}

void Net2Simulator::dropClient()
{
    if (!m_client)
        return;
    QTcpSocket *client = m_client;
    m_client = nullptr;
    client->abort();
    client->deleteLater();
}

void Net2Simulator::takeBytes()
{
    if (!m_client)
        return;
    m_reader.append(m_client->readAll());
    QByteArray payload;
    for (;;) {
        const Reader::Result result = m_reader.next(&payload);
        if (result == Reader::Broken) {
            dropClient();
            return;
        }
        if (result != Reader::Message)
            return;
        m_received.append(payload);
        answer(payload);
    }
}

void Net2Simulator::answer(const QByteArray &payload)
{
    if (payload.size() < 12 || !m_client)
        return;
    const qint32 kind = qFromLittleEndian<qint32>(payload.constData());
    QByteArray reply(12, '\0');
    Descriptor d;
    if (kind == kRegistration) {
        m_registered.clear();
        for (int pos = 12; d.read(payload, pos); pos += kDescriptorSize) {
            m_registered.append(qMakePair(d.id, d.path));
            if (!m_items.contains(m_registered.last())) {
                Item &item = m_items[m_registered.last()];
                item.descriptor.id = d.id;
                item.descriptor.path = d.path;
                item.descriptor.type = NoValue;
            }
        }
        reply = Poll(m_session, 0).left(4);
    } else if (kind == kItemRead) {
        if (!d.read(payload, 12))
            return;
        const Item item = m_items.value(qMakePair(d.id, d.path));
        reply += item.descriptor.raw();
        for (const QVariant &value : item.values)
            AppendValue(reply, item.descriptor.type, value);
    } else if (kind == kWrite) {
        if (!d.read(payload, 12))
            return;
        Item &item = m_items[qMakePair(d.id, d.path)];
        const int index = qFromLittleEndian<qint32>(payload.constData() + 4);
        const int count = qFromLittleEndian<qint32>(payload.constData() + 8);
        const QVector<QVariant> values = ReadValues(payload, 12 + kDescriptorSize, d.type, count);
        if (index >= 0 && index <= 1 << 16) {
            if (item.values.size() < index + values.size())
                item.values.resize(index + values.size());
            for (int i = 0; i < values.size(); ++i)
                item.values[index + i] = values.at(i);
        }
        reply += item.descriptor.raw();
    } else if (kind == m_session) {
        for (const auto &key : qAsConst(m_registered))
            reply += m_items.value(key).descriptor.raw();
    } else {
        return;
    }
    m_client->write(Frame(reply));
}

} // namespace jvl
