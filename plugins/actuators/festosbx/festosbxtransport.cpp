#include "festosbxtransport.h"

#include "festosbxlayout.h"

#include <cerrno>

namespace jvl {

FestoSbxTransport::FestoSbxTransport(const QString &settings) : m_settings(settings.trimmed())
{
}

FestoSbxTransport::~FestoSbxTransport()
{
    close();
}

LinkTransport::OpenResult FestoSbxTransport::open()
{
    close();
    if (m_settings.isEmpty())
        return OpenResult::BadSettings;
    const festo::LinkAddress link = festo::ParseLinkSettings(m_settings);
    m_context = jvmodbus_new_tcp(link.host.toLatin1().constData(), link.port);
    if (!m_context)
        return OpenResult::BadSettings;
    if (jvmodbus_set_slave(m_context, link.slave) == -1) {
        m_error = errno;
        close();
        return OpenResult::BadSettings;
    }
    m_open = jvmodbus_connect(m_context) != -1;
    if (!m_open)
        m_error = errno;
    return m_open ? OpenResult::Opened : OpenResult::Unreachable;
}

void FestoSbxTransport::close()
{
    if (m_context) {
        jvmodbus_close(m_context);
        jvmodbus_free(m_context);
        m_context = nullptr;
    }
    m_open = false;
}

bool FestoSbxTransport::isOpen() const
{
    return m_open;
}

QString FestoSbxTransport::describe() const
{
    return QStringLiteral("Modbus TCP");
}

QString FestoSbxTransport::protocol() const
{
    return QStringLiteral("ModBus TCP");
}

QString FestoSbxTransport::address() const
{
    return m_settings;
}

bool FestoSbxTransport::writeRegisters(int address, int count, const uint16_t *words)
{
    if (!m_open)
        return false;
    errno = 0;
    if (jvmodbus_write_registers(m_context, address, count, words) != -1)
        return true;
    m_error = errno;
    return false;
}

bool FestoSbxTransport::readRegisters(int address, int count, uint16_t *words)
{
    if (!m_open)
        return false;
    errno = 0;
    if (jvmodbus_read_registers(m_context, address, count, words) != -1)
        return true;
    m_error = errno;
    return false;
}

QString FestoSbxTransport::errorText() const
{
    return m_error == 0 ? QString() : QString::fromLocal8Bit(jvmodbus_strerror(m_error));
}

} // namespace jvl
