#ifndef JORV_TRANSPORTMODBUS_H
#define JORV_TRANSPORTMODBUS_H

#include <jorvlib/jvmodbus.h>
#include <jorvlib/transport.h>

namespace jvl {

// How one request ended. A device that answers with an exception reply is there and said
// no (a locked register, an address it does not have): that is an answer, not a link
// failure. Silence, a bad check, a frame that does not match and a lost channel are no
// answer.
enum class ModbusReply { Done, Refused, NoAnswer };

// The reply a failed client call stands for, from its errno: Refused for the exception
// replies (EMBXILFUN to EMBXGTAR), NoAnswer for anything else.
JORV3LIB_EXPORT ModbusReply ModbusFailure(int errnum);

struct JORV3LIB_EXPORT ModbusResult
{
    ModbusReply reply = ModbusReply::NoAnswer;
    int attempts = 0;  // requests sent
    int error = 0;     // errno of the last failed request; 0 when done

    bool done() const { return reply == ModbusReply::Done; }
    // The library's text of the error ("Illegal data address").
    QString errorText() const;
};

// How a channel's requests are framed, and so how its settings text reads.
enum class ModbusFraming {
    // "device,baud,parity,data,stop" (five fields) is a serial port, anything else
    // "host[:port]" is RTU frames over TCP (port 4001 when missing or unreadable).
    Rtu,
    // "host[:port[:slave]]": Modbus TCP (port 502, slave 0 when missing or unreadable).
    Tcp
};

// The parts of a Modbus TCP settings text.
struct JORV3LIB_EXPORT ModbusTcpAddress
{
    QString host;
    int port = 502;
    int slave = 0;
};
JORV3LIB_EXPORT ModbusTcpAddress ParseModbusTcpAddress(const QString &settings);

// A Modbus channel over the system's Modbus client, from one settings text read as the
// framing says. Empty settings describe no channel.
class JORV3LIB_EXPORT ModbusTransport : public LinkTransport
{
public:
    explicit ModbusTransport(const QString &settings, ModbusFraming framing = ModbusFraming::Rtu);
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

    // Holding registers of the slave set on the context (Modbus TCP: the settings' slave,
    // set at open). A request that gets no answer is
    // sent again up to `retries` times; a refusal ends the attempts, as the device would
    // only refuse again. NoAnswer without a request while the channel is closed.
    ModbusResult readRegisters(int address, int count, uint16_t *words, int retries);
    ModbusResult writeRegisters(int address, int count, const uint16_t *words, int retries);
    // Input registers (function 4), the same way.
    ModbusResult readInputRegisters(int address, int count, uint16_t *words, int retries);

private:
    QString m_settings;
    ModbusFraming m_framing;
    jvmodbus_t *m_context = nullptr;
    bool m_open = false;
};

} // namespace jvl

#endif // JORV_TRANSPORTMODBUS_H
