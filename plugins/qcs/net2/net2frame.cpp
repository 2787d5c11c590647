#include "net2frame.h"

#include <jorvlib/elementconversions.h>

#include <QtCore/QtEndian>

#include <cstring>

namespace jvl {
namespace net2 {

namespace {

void AppendInt(QByteArray &bytes, qint32 value)
{
    char raw[4];
    qToLittleEndian<qint32>(value, raw);
    bytes.append(raw, 4);
}

qint32 IntAt(const QByteArray &bytes, int pos)
{
    return qFromLittleEndian<qint32>(bytes.constData() + pos);
}

} // namespace

QByteArray Descriptor::raw() const
{
    QByteArray bytes;
    for (const qint32 field : {id, path, count, reserved, stamp, valid})
        AppendInt(bytes, field);
    bytes.append(char(type));
    return bytes;
}

bool Descriptor::read(const QByteArray &bytes, int pos)
{
    if (pos < 0 || bytes.size() - pos < kDescriptorSize)
        return false;
    id = IntAt(bytes, pos);
    path = IntAt(bytes, pos + 4);
    count = IntAt(bytes, pos + 8);
    reserved = IntAt(bytes, pos + 12);
    stamp = IntAt(bytes, pos + 16);
    valid = IntAt(bytes, pos + 20);
    type = quint8(bytes.at(pos + 24));
    return true;
}

int ValueSize(quint8 type)
{
    switch (type) {
    case Int8:
        return 1;
    case Int16:
        return 2;
    case Int32:
    case Float32:
        return 4;
    case Float64:
        return 8;
    }
    return 0;
}

QByteArray Frame(const QByteArray &payload)
{
    QByteArray bytes;
    AppendInt(bytes, payload.size());
    return bytes + payload;
}

QByteArray Registration(const QVector<Descriptor> &items)
{
    QByteArray payload;
    AppendInt(payload, kRegistration);
    AppendInt(payload, 0);
    AppendInt(payload, items.size());
    for (const Descriptor &item : items)
        payload += item.raw();
    return payload;
}

QByteArray Poll(qint32 session, int items)
{
    QByteArray payload;
    AppendInt(payload, session);
    AppendInt(payload, 0);
    AppendInt(payload, items);
    return payload;
}

QByteArray ItemRead(const Descriptor &item)
{
    QByteArray payload;
    AppendInt(payload, kItemRead);
    AppendInt(payload, 0);
    AppendInt(payload, item.count);
    return payload + item.raw();
}

namespace {

bool IntegerField(quint8 type, elements::WireField *field)
{
    switch (type) {
    case Int8:
        *field = elements::WireField::Unsigned(8);
        return true;
    case Int16:
        *field = elements::WireField::Unsigned(16);
        return true;
    case Int32:
        *field = elements::WireField::Signed(32);
        return true;
    }
    return false;
}

// The value as the type's number, when it fits.
bool TakeValue(quint8 type, const QVariant &value, qint64 *whole, double *number)
{
    elements::WireField field;
    if (IntegerField(type, &field))
        return elements::ToField(value, field, whole);
    if (type != Float32 && type != Float64)
        return false;
    return type == Float64 ? elements::ToDouble(value, number) : elements::ToFloat(value, number);
}

} // namespace

QString TypeRange(quint8 type)
{
    elements::WireField field;
    if (IntegerField(type, &field))
        return field.Describe();
    if (type == Float32)
        return QStringLiteral("a finite 32-bit float");
    if (type == Float64)
        return QStringLiteral("a finite number");
    return QStringLiteral("no values");
}

bool AppendValue(QByteArray &bytes, quint8 type, const QVariant &value)
{
    qint64 whole = 0;
    double number = 0.0;
    if (!TakeValue(type, value, &whole, &number))
        return false;
    switch (type) {
    case Int8:
        bytes.append(char(quint8(whole)));
        return true;
    case Int16: {
        char raw[2];
        qToLittleEndian<quint16>(quint16(whole), raw);
        bytes.append(raw, 2);
        return true;
    }
    case Int32:
        AppendInt(bytes, qint32(whole));
        return true;
    case Float32: {
        char raw[4];
        qToLittleEndian<float>(float(number), raw);
        bytes.append(raw, 4);
        return true;
    }
    case Float64: {
        char raw[8];
        qToLittleEndian<double>(number, raw);
        bytes.append(raw, 8);
        return true;
    }
    }
    return false;
}

QByteArray Write(const Descriptor &item, int index, const QVector<QVariant> &values, int *refused)
{
    if (ValueSize(item.type) == 0) {
        if (refused)
            *refused = 0;
        return QByteArray();
    }
    QByteArray payload;
    AppendInt(payload, kWrite);
    AppendInt(payload, index);
    AppendInt(payload, values.size());
    payload += item.raw();
    for (int i = 0; i < values.size(); ++i) {
        if (!AppendValue(payload, item.type, values.at(i))) {
            if (refused)
                *refused = i;
            return QByteArray();
        }
    }
    return payload;
}

QVector<QVariant> ReadValues(const QByteArray &bytes, int pos, quint8 type, int count)
{
    QVector<QVariant> values;
    const int size = ValueSize(type);
    if (size == 0 || pos < 0)
        return values;
    const char *data = bytes.constData();
    for (int i = 0; i < count && bytes.size() - pos >= size; ++i, pos += size) {
        switch (type) {
        case Int8:
            values.append(int(quint8(data[pos])));
            break;
        case Int16:
            values.append(int(qFromLittleEndian<quint16>(data + pos)));
            break;
        case Int32:
            values.append(int(qFromLittleEndian<qint32>(data + pos)));
            break;
        case Float32:
            values.append(qFromLittleEndian<float>(data + pos));
            break;
        case Float64:
            values.append(qFromLittleEndian<double>(data + pos));
            break;
        }
    }
    return values;
}

bool ReadSessionId(const QByteArray &payload, qint32 *session)
{
    if (payload.size() < 4)
        return false;
    *session = IntAt(payload, 0);
    return true;
}

QVector<Descriptor> ReadPollAnswer(const QByteArray &payload, int items, bool *complete)
{
    QVector<Descriptor> descriptors;
    Descriptor d;
    for (int i = 0, pos = 12; i < items && d.read(payload, pos); ++i, pos += kDescriptorSize)
        descriptors.append(d);
    if (complete)
        *complete = descriptors.size() == items;
    return descriptors;
}

bool ReadItemAnswer(const QByteArray &payload, int limit, Descriptor *item, QVector<QVariant> *values)
{
    if (!item->read(payload, 12))
        return false;
    values->clear();
    if (item->valid == 1)
        *values = ReadValues(payload, 12 + kDescriptorSize, item->type, qMin(item->count, limit));
    return true;
}

bool ReadWriteAnswer(const QByteArray &payload, Descriptor *item)
{
    return item->read(payload, 12);
}

Reader::Result Reader::next(QByteArray *payload)
{
    if (m_buffer.size() < 4)
        return Incomplete;
    const qint32 length = IntAt(m_buffer, 0);
    if (length < 0 || length > kMaxMessage)
        return Broken;
    if (m_buffer.size() - 4 < length)
        return Incomplete;
    *payload = m_buffer.mid(4, length);
    m_buffer.remove(0, 4 + length);
    return Message;
}

} // namespace net2
} // namespace jvl
