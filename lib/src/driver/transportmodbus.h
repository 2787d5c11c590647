#ifndef JORV_TRANSPORTMODBUS_H
#define JORV_TRANSPORTMODBUS_H

#include <jorvlib/jvmodbus.h>
#include <jorvlib/modbuslinksettings.h>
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
    QString unfit;     // the field that kept the request from being sent, if one did

    bool done() const { return reply == ModbusReply::Done; }
    // The library's text of the error ("Illegal data address"), or the unfit field.
    QString errorText() const;
};

// How a channel's requests are framed, and so how its settings text reads
// (modbuslinksettings.h).
enum class ModbusFraming {
    // "device,baud,parity,data,stop" (five fields) is a serial port, anything else
    // "host[:port]" is RTU frames over TCP (port 4001 when missing or no number).
    Rtu,
    // "host[:port[:slave]]": Modbus TCP (port 502, slave 0 when missing or no number).
    Tcp
};

// A Modbus channel over the system's Modbus client, from one settings text read as the
// framing says. Empty settings describe no channel. Settings with a part that does not fit
// (a port beyond 1..65535, a baud rate no serial port is set to) describe none either: open()
// refuses them with one line naming the part, and nothing is connected.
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
    // only refuse again. NoAnswer without a request while the channel is closed, and for an
    // address beyond 0..65535 or a count beyond 1..125 (writes 1..123), which would go out
    // cut to another register: that gives one line, and `unfit` says why.
    ModbusResult readRegisters(int address, int count, uint16_t *words, int retries);
    ModbusResult writeRegisters(int address, int count, const uint16_t *words, int retries);
    // Input registers (function 4), the same way.
    ModbusResult readInputRegisters(int address, int count, uint16_t *words, int retries);

private:
    jvmodbus_t *newContext();
    // The request's fields as they go on the wire; false, with the line, when one does not fit.
    bool requestFits(int address, int count, int maxCount, ModbusResult *result) const;

    QString m_settings;
    ModbusFraming m_framing;
    jvmodbus_t *m_context = nullptr;
    bool m_open = false;
};

} // namespace jvl

#endif // JORV_TRANSPORTMODBUS_H
