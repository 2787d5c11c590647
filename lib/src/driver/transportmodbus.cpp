#include "transportmodbus.h"

#include <cerrno>

namespace jvl {

namespace {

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

ModbusReply ModbusFailure(int errnum)
{
    return errnum >= EMBXILFUN && errnum <= EMBXGTAR ? ModbusReply::Refused : ModbusReply::NoAnswer;
}

QString ModbusResult::errorText() const
{
    if (!unfit.isEmpty())
        return unfit;
    return error == 0 ? QString() : QString::fromLocal8Bit(jvmodbus_strerror(error));
}

ModbusTransport::ModbusTransport(const QString &settings, ModbusFraming framing)
    : m_settings(settings), m_framing(framing)
{
}

ModbusTransport::~ModbusTransport()
{
    close();
}

// A context for the settings, or null when they name no channel: a part that does not fit
// is said in a line, and nothing is created; so is a channel the library refuses.
jvmodbus_t *ModbusTransport::newContext()
{
    if (m_settings.isEmpty())
        return nullptr;
    QString unfit;
    jvmodbus_t *context = nullptr;
    int refusal = 0;
    if (isSerial()) {
        const ModbusSerialSettings serial = ParseModbusSerialSettings(m_settings);
        unfit = serial.unfit;
        if (unfit.isEmpty()) {
            context = jvmodbus_new_rtu(serial.device.toLatin1().constData(), serial.baud, serial.parity,
                                       serial.dataBits, serial.stopBits);
            refusal = errno;
        }
    } else {
        const bool tcp = m_framing == ModbusFraming::Tcp;
        const ModbusTcpAddress address = tcp ? ParseModbusTcpAddress(m_settings) : ParseModbusRtuTcpAddress(m_settings);
        unfit = address.host.isEmpty() ? QStringLiteral("no host") : address.unfit;
        if (unfit.isEmpty()) {
            const QByteArray host = address.host.toLatin1();
            context = tcp ? jvmodbus_new_tcp(host.constData(), address.port)
                          : modbus_new_rtu_tcp(host.constData(), address.port);
            refusal = errno;
        }
        if (context && tcp && jvmodbus_set_slave(context, address.slave) == -1) {
            refusal = errno;
            jvmodbus_free(context);
            context = nullptr;
        }
    }
    if (!context && unfit.isEmpty())
        unfit = QStringLiteral("the Modbus library refused them (%1)").arg(QString::fromLocal8Bit(jvmodbus_strerror(refusal)));
    if (!context)
        reportFault(QStringLiteral("settings"), QStringLiteral("*** %1 link settings %2: %3: link not set up ***")
                                                    .arg(describe(), m_settings, unfit));
    return context;
}

LinkTransport::OpenResult ModbusTransport::open()
{
    close();
    m_context = newContext();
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

bool ModbusTransport::requestFits(int address, int count, int maxCount, ModbusResult *result) const
{
    // Both fields are 16 bits on the wire: a larger address would go out as its low bits,
    // which name another register.
    if (address < 0 || address > 0xFFFF)
        result->unfit = QStringLiteral("register address %1 does not fit (0..65535)").arg(address);
    else if (count < 1 || count > maxCount)
        result->unfit = QStringLiteral("register count %1 does not fit (1..%2)").arg(count).arg(maxCount);
    else
        return true;
    result->error = EINVAL;
    reportFault(QStringLiteral("request"), QStringLiteral("*** %1 link %2: %3: request not sent ***")
                                               .arg(describe(), m_settings, result->unfit));
    return false;
}

ModbusResult ModbusTransport::readRegisters(int address, int count, uint16_t *words, int retries)
{
    ModbusResult unfit;
    if (!requestFits(address, count, MODBUS_MAX_READ_REGISTERS, &unfit))
        return unfit;
    jvmodbus_t *c = context();
    return Attempt(c, retries, [=] { return jvmodbus_read_registers(c, address, count, words); });
}

ModbusResult ModbusTransport::writeRegisters(int address, int count, const uint16_t *words, int retries)
{
    ModbusResult unfit;
    if (!requestFits(address, count, MODBUS_MAX_WRITE_REGISTERS, &unfit))
        return unfit;
    jvmodbus_t *c = context();
    return Attempt(c, retries, [=] { return jvmodbus_write_registers(c, address, count, words); });
}

ModbusResult ModbusTransport::readInputRegisters(int address, int count, uint16_t *words, int retries)
{
    ModbusResult unfit;
    if (!requestFits(address, count, MODBUS_MAX_READ_REGISTERS, &unfit))
        return unfit;
    jvmodbus_t *c = context();
    return Attempt(c, retries, [=] { return jvmodbus_read_input_registers(c, address, count, words); });
}

} // namespace jvl
