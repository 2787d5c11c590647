#include "transportmodbus.h"

#include <QtCore/QStringList>

#include <cerrno>

namespace jvl {

namespace {

const int kDefaultTcpPort = 4001;

// A Modbus TCP context addressed to the settings' slave; null for settings that name none.
jvmodbus_t *NewTcpContext(const QString &settings)
{
    const ModbusTcpAddress address = ParseModbusTcpAddress(settings);
    if (address.host.isEmpty())
        return nullptr;
    jvmodbus_t *context = jvmodbus_new_tcp(address.host.toLatin1().constData(), address.port);
    if (context && jvmodbus_set_slave(context, address.slave) == -1) {
        jvmodbus_free(context);
        return nullptr;
    }
    return context;
}

jvmodbus_t *NewContext(const QString &settings, bool serial)
{
    if (serial) {
        const QStringList fields = settings.split(QLatin1Char(','));
        bool baudOk = false;
        bool dataOk = false;
        bool stopOk = false;
        const int baud = fields[1].trimmed().toInt(&baudOk);
        const int dataBits = fields[3].trimmed().toInt(&dataOk);
        const int stopBits = fields[4].trimmed().toInt(&stopOk);
        const QString parity = fields[2].trimmed();
        if (!baudOk || !dataOk || !stopOk)
            return nullptr;
        return jvmodbus_new_rtu(fields[0].trimmed().toLatin1().constData(), baud,
                                parity.isEmpty() ? '\0' : parity.at(0).toLatin1(), dataBits, stopBits);
    }
    const QStringList parts = settings.split(QLatin1Char(':'));
    bool portOk = false;
    int port = parts.size() > 1 ? parts[1].toInt(&portOk, 10) : kDefaultTcpPort;
    if (parts.size() > 1 && !portOk)
        port = kDefaultTcpPort;
    return modbus_new_rtu_tcp(parts[0].toLatin1().constData(), port);
}

// One request with its repetitions while the device stays silent.
template <typename Request>
ModbusResult Attempt(jvmodbus_t *context, int retries, Request request)
{
    ModbusResult result;
    if (!context) {
        result.error = EBADF;
        return result;
    }
    for (int attempt = 0; attempt <= retries; ++attempt) {
        ++result.attempts;
        errno = 0;
        if (request() != -1) {
            result.reply = ModbusReply::Done;
            result.error = 0;
            return result;
        }
        result.error = errno;
        result.reply = ModbusFailure(result.error);
        if (result.reply == ModbusReply::Refused)
            break;
    }
    return result;
}

} // namespace

ModbusTcpAddress ParseModbusTcpAddress(const QString &settings)
{
    const QStringList parts = settings.trimmed().split(QLatin1Char(':'));
    ModbusTcpAddress address;
    address.host = parts.value(0);
    bool ok = false;
    const int port = parts.value(1).toInt(&ok, 10);
    if (ok)
        address.port = port;
    const int slave = parts.value(2).toInt(&ok, 10);
    if (ok)
        address.slave = slave;
    return address;
}

ModbusReply ModbusFailure(int errnum)
{
    return errnum >= EMBXILFUN && errnum <= EMBXGTAR ? ModbusReply::Refused : ModbusReply::NoAnswer;
}

QString ModbusResult::errorText() const
{
    return error == 0 ? QString() : QString::fromLocal8Bit(jvmodbus_strerror(error));
}

LinkTransport::~LinkTransport() = default;

ModbusTransport::ModbusTransport(const QString &settings, ModbusFraming framing)
    : m_settings(settings), m_framing(framing)
{
}

ModbusTransport::~ModbusTransport()
{
    close();
}

LinkTransport::OpenResult ModbusTransport::open()
{
    close();
    m_context = m_framing == ModbusFraming::Tcp ? NewTcpContext(m_settings) : NewContext(m_settings, isSerial());
    if (!m_context)
        return OpenResult::BadSettings;
    m_open = jvmodbus_connect(m_context) != -1;
    return m_open ? OpenResult::Opened : OpenResult::Unreachable;
}

void ModbusTransport::close()
{
    if (m_context) {
        jvmodbus_close(m_context);
        jvmodbus_free(m_context);
        m_context = nullptr;
    }
    m_open = false;
}

bool ModbusTransport::isOpen() const
{
    return m_open;
}

QString ModbusTransport::describe() const
{
    if (m_framing == ModbusFraming::Tcp)
        return QStringLiteral("Modbus TCP");
    return isSerial() ? QStringLiteral("serial Modbus RTU") : QStringLiteral("Modbus RTU TCP");
}

QString ModbusTransport::protocol() const
{
    return QStringLiteral("Modbus");
}

QString ModbusTransport::address() const
{
    return m_settings;
}

bool ModbusTransport::isSerial() const
{
    return m_framing == ModbusFraming::Rtu && m_settings.count(QLatin1Char(',')) == 4;
}

jvmodbus_t *ModbusTransport::context() const
{
    return m_open ? m_context : nullptr;
}

ModbusResult ModbusTransport::readRegisters(int address, int count, uint16_t *words, int retries)
{
    jvmodbus_t *c = context();
    return Attempt(c, retries, [=] { return jvmodbus_read_registers(c, address, count, words); });
}

ModbusResult ModbusTransport::writeRegisters(int address, int count, const uint16_t *words, int retries)
{
    jvmodbus_t *c = context();
    return Attempt(c, retries, [=] { return jvmodbus_write_registers(c, address, count, words); });
}

ModbusResult ModbusTransport::readInputRegisters(int address, int count, uint16_t *words, int retries)
{
    jvmodbus_t *c = context();
    return Attempt(c, retries, [=] { return jvmodbus_read_input_registers(c, address, count, words); });
}

} // namespace jvl
