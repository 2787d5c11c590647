#include "modbuslinksettings.h"

#include <jorvlib/jvmodbus.h>

#include <QtCore/QStringList>

#include <climits>

namespace jvl {

namespace {

const int kRtuTcpDefaultPort = 4001;

enum class NumberPart { Absent, Fits, Unfit };

// A decimal integer of any length, with an optional sign and blank space around it.
bool SpellsInteger(const QString &text)
{
    const QString t = text.trimmed();
    int i = t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (i >= t.size())
        return false;
    for (; i < t.size(); ++i) {
        if (t.at(i) < QLatin1Char('0') || t.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A settings part read as a decimal number within lowest..highest. A part that spells no
// integer ("x", "", "1.5") counts as absent, so the caller keeps its default; one that spells
// an integer beyond the range, however long, does not fit.
NumberPart ReadNumberPart(const QString &text, int lowest, int highest, int *out)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (ok && number >= lowest && number <= highest) {
        *out = number;
        return NumberPart::Fits;
    }
    return ok || SpellsInteger(text) ? NumberPart::Unfit : NumberPart::Absent;
}

QString PortUnfit(const QString &text)
{
    return QStringLiteral("port %1 does not fit a TCP port (1..65535)").arg(text.trimmed());
}

} // namespace

bool ReadTcpPortPart(const QString &text, quint16 *port, QString *unfit)
{
    int number = 0;
    switch (ReadNumberPart(text, 1, 65535, &number)) {
    case NumberPart::Fits:
        *port = quint16(number);
        return true;
    case NumberPart::Unfit:
        *unfit = PortUnfit(text);
        return false;
    default:
        return true;
    }
}

namespace {

QString BaudRates()
{
    int count = 0;
    const int *rates = jvmodbus_baud_rates(&count);
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts.append(QString::number(rates[i]));
    return texts.join(QStringLiteral(", "));
}

// A serial number field: empty when it fits, else what is wrong with it.
QString SerialNumber(const QString &name, const QString &text, int lowest, int highest, int *out)
{
    const QString value = text.trimmed();
    switch (ReadNumberPart(value, lowest, highest, out)) {
    case NumberPart::Fits:
        return QString();
    case NumberPart::Unfit:
        return QStringLiteral("%1 %2 does not fit (%3..%4)").arg(name, value).arg(lowest).arg(highest);
    default:
        return QStringLiteral("%1 <%2> is no number").arg(name, value);
    }
}

// The first part that does not fit, in field order; empty when all do.
QString SerialUnfit(const QStringList &fields, ModbusSerialSettings *s)
{
    if (s->device.isEmpty())
        return QStringLiteral("no device");
    const QString baud = fields[1].trimmed();
    const NumberPart rate = ReadNumberPart(baud, INT_MIN, INT_MAX, &s->baud);
    if (rate == NumberPart::Absent)
        return QStringLiteral("baud rate <%1> is no number").arg(baud);
    if (rate == NumberPart::Unfit || !jvmodbus_baud_rate_supported(s->baud))
        return QStringLiteral("baud rate %1 does not fit the rates a serial port is set to (%2)").arg(baud, BaudRates());
    if (s->parity != 'N' && s->parity != 'E' && s->parity != 'O')
        return QStringLiteral("parity <%1> is not N, E or O").arg(fields[2].trimmed());
    const QString data = SerialNumber(QStringLiteral("data bits"), fields[3], 5, 8, &s->dataBits);
    return data.isEmpty() ? SerialNumber(QStringLiteral("stop bits"), fields[4], 1, 2, &s->stopBits) : data;
}

} // namespace

ModbusSerialSettings ParseModbusSerialSettings(const QString &settings)
{
    ModbusSerialSettings s;
    const QStringList fields = settings.split(QLatin1Char(','));
    if (fields.size() != 5) {
        s.unfit = QStringLiteral("not the five fields device, baud rate, parity, data bits, stop bits");
        return s;
    }
    s.device = fields[0].trimmed();
    const QString parity = fields[2].trimmed();
    s.parity = parity.isEmpty() ? '\0' : parity.at(0).toLatin1();
    s.unfit = SerialUnfit(fields, &s);
    return s;
}

ModbusTcpAddress ParseModbusTcpAddress(const QString &settings)
{
    const QStringList parts = settings.trimmed().split(QLatin1Char(':'));
    ModbusTcpAddress address;
    address.host = parts.value(0);
    if (ReadNumberPart(parts.value(1), 1, 65535, &address.port) == NumberPart::Unfit) {
        address.unfit = PortUnfit(parts.value(1));
    } else if (ReadNumberPart(parts.value(2), 0, 255, &address.slave) == NumberPart::Unfit
               || (address.slave > 247 && address.slave != MODBUS_TCP_SLAVE)) {
        // What libmodbus's TCP back end takes as a unit id.
        address.unfit = QStringLiteral("slave %1 does not fit a Modbus TCP unit id (0..247, or 255)")
                            .arg(parts.value(2).trimmed());
    }
    return address;
}

ModbusTcpAddress ParseModbusRtuTcpAddress(const QString &settings)
{
    const QStringList parts = settings.split(QLatin1Char(':'));
    ModbusTcpAddress address;
    address.host = parts.value(0);
    address.port = kRtuTcpDefaultPort;
    if (parts.size() > 1 && ReadNumberPart(parts[1], 1, 65535, &address.port) == NumberPart::Unfit)
        address.unfit = PortUnfit(parts[1]);
    return address;
}

} // namespace jvl
