#ifndef JORV_TRANSPORTMODBUS_H
#define JORV_TRANSPORTMODBUS_H

#include <jorvlib/jvmodbus.h>
#include <jorvlib/transport.h>

namespace jvl {

// A Modbus RTU channel over the system's Modbus client, from one settings text:
// "device,baud,parity,data,stop" (five fields) is a serial port, anything else
// "host[:port]" is RTU over TCP (port 4001 when missing or unreadable).
class JORV3LIB_EXPORT ModbusTransport : public LinkTransport
{
public:
    explicit ModbusTransport(const QString &settings);
    ~ModbusTransport() override;
    ModbusTransport(const ModbusTransport &) = delete;
    ModbusTransport &operator=(const ModbusTransport &) = delete;

    OpenResult open() override;
    void close() override;
    bool isOpen() const override;
    QString describe() const override;
    QString protocol() const override;
    QString address() const override;

    bool isSerial() const;
    // The client context while open, else null. Calls on it block the caller's thread.
    jvmodbus_t *context() const;

private:
    QString m_settings;
    jvmodbus_t *m_context = nullptr;
    bool m_open = false;
};

} // namespace jvl

#endif // JORV_TRANSPORTMODBUS_H
