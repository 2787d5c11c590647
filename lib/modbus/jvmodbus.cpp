// The client interface: routes each call to libmodbus (TCP, serial RTU) or to the shared
// core of the own back ends (RTU over TCP, ASCII).

#include <jorvlib/jvmodbus_p.h>

#include <cerrno>
#include <cstring>

namespace jvl {
namespace Internal {
// These operations serve contexts that have a backend of their own instead of a libmodbus context.
// The public functions below check the context and the 16-bit fields before calling them.
int OwnReadBits(jvmodbus_t *ctx, int function, int addr, int nb, uint8_t *dest);
int OwnReadRegisters(jvmodbus_t *ctx, int function, int addr, int nb, uint16_t *dest);
int OwnWriteBit(jvmodbus_t *ctx, int addr, int status);
int OwnWriteRegister(jvmodbus_t *ctx, int addr, int value);
int OwnWriteBits(jvmodbus_t *ctx, int addr, int nb, const uint8_t *src);
int OwnWriteRegisters(jvmodbus_t *ctx, int addr, int nb, const uint16_t *src);
int OwnWriteAndReadRegisters(jvmodbus_t *ctx, int writeAddr, int writeNb, const uint16_t *src,
                             int readAddr, int readNb, uint16_t *dest);
int OwnReportSlaveId(jvmodbus_t *ctx, int maxDest, uint8_t *dest);
void OwnPoll(jvmodbus_t *ctx);
void ReportPolledFrame(jvmodbus_t *ctx, const uint8_t *msg, int length, int offset,
                       int checksumLength);
} // namespace Internal
} // namespace jvl

using namespace jvl::Internal;

namespace {

// Takes ownership of lib, which jvmodbus_free() later releases together with the wrapper. A null
// lib passes straight through, so the errno libmodbus set when creation failed still reaches the
// caller.
jvmodbus_t *Wrap(modbus_t *lib, int type)
{
    if (!lib)
        return nullptr;
    jvmodbus_t *ctx = new jvmodbus_t;
    ctx->lib = lib;
    ctx->backendType = type;
    return ctx;
}

// A context is usable once it holds either a libmodbus context or a backend. Callers rely on this:
// after testing lib they use backend without another null check.
bool Valid(const jvmodbus_t *ctx)
{
    if (ctx && (ctx->lib || ctx->backend))
        return true;
    errno = EINVAL;
    return false;
}

// Both ends count: 0 and 65535 fit, -1 and 65536 do not.
bool FitsWord(int value)
{
    return value >= 0 && value <= 0xFFFF;
}

// A valid context and a request whose address and count fit their 16-bit fields. A count
// above the function's limit is the operation's own refusal (EMBMDATA), as in libmodbus.
bool RequestFits(jvmodbus_t *ctx, int addr, int nb)
{
    // This has to come first, because the message below needs a context. Valid() has already set
    // errno when it fails.
    if (!Valid(ctx))
        return false;
    // A count of 0 passes here and is left to the operation itself.
    if (FitsWord(addr) && FitsWord(nb))
        return true;
    // For example, address 70000 would be cut to 70000 - 65536 = 4464 and reach an unrelated
    // register.
    DebugPrint(ctx, "ERROR Address %d or count %d beyond its 16-bit field\n", addr, nb);
    errno = EINVAL;
    return false;
}

} // namespace

int jvmodbus_baud_rate_supported(int baud)
{
    // SerialSpeed() also delivers the termios constant, which is not needed here; only its verdict
    // counts.
    speed_t speed;
    return SerialSpeed(baud, &speed) ? 1 : 0;
}

const int *jvmodbus_baud_rates(int *count)
{
    // count may be null when the caller wants just the table. The table itself is not the caller's
    // to free.
    if (count)
        *count = kSerialBaudCount;
    return kSerialBauds;
}

jvmodbus_t *jvmodbus_new_tcp(const char *ip, int port)
{
    if (!TcpPortFits(port)) {
        errno = EINVAL;
        return nullptr;
    }
    return Wrap(modbus_new_tcp(ip, port), JVMODBUS_BACKEND_TCP);
}

jvmodbus_t *jvmodbus_new_rtu(const char *device, int baud, char parity, int dataBits,
                             int stopBits)
{
    // Creating the libmodbus context opens no port, so it can still be dropped when the framing is
    // refused below. libmodbus checks the device name and the parity itself and sets errno.
    modbus_t *lib = modbus_new_rtu(device, baud, parity, dataBits, stopBits);
    if (!lib)
        return nullptr;
    // What libmodbus takes here but would replace at connect by 9600 baud, 8 data bits or
    // 2 stop bits.
    if (!jvmodbus_baud_rate_supported(baud))
        fprintf(stderr, "The baud rate %d is not supported\n", baud);
    else if (dataBits < 5 || dataBits > 8)
        fprintf(stderr, "The data bits must be 5 to 8, not %d\n", dataBits);
    else if (stopBits != 1 && stopBits != 2)
        fprintf(stderr, "The stop bits must be 1 or 2, not %d\n", stopBits);
    else
        return Wrap(lib, JVMODBUS_BACKEND_RTU);
    // No wrapper has taken over lib on this path, so it must be freed here. errno is set last
    // because the output and the release may change it.
    modbus_free(lib);
    errno = EINVAL;
    return nullptr;
}

void modbus_register_monitor_add_item_fnc(jvmodbus_t *ctx, jvmodbus_monitor_add_item_fnc fnc)
{
    if (ctx)
        ctx->itemHook = fnc;
}

void modbus_register_monitor_raw_data_fnc(jvmodbus_t *ctx, jvmodbus_monitor_raw_data_fnc fnc)
{
    if (ctx)
        ctx->rawHook = fnc;
}

// Returns nothing to the caller: a frame shows up only through the hooks, and silence or a receive
// error ends the call quietly.
void modbus_poll(jvmodbus_t *ctx)
{
    if (!ctx)
        return;
    if (ctx->backend) {
        OwnPoll(ctx);
        return;
    }
    if (!ctx->lib)
        return;
    // Sized for the longest frame of any libmodbus transport, since this path serves both TCP and
    // RTU.
    uint8_t rsp[MODBUS_MAX_ADU_LENGTH];
    // modbus_receive_confirmation() waits for the response time-out before giving up, so the short
    // value is what makes a poll of an idle line return quickly.
    modbus_set_response_timeout(ctx->lib, 0, 500);
    const int rc = modbus_receive_confirmation(ctx->lib, rsp);
    modbus_set_response_timeout(ctx->lib, 0, 500000);
    if (rc <= 0)
        return;
    // libmodbus keeps its frame checks to itself: no CRCs to report.
    ctx->crcCalculated = 0;
    ctx->crcReceived = 0;
    // The header length tells where the function code stands: 1 for RTU (after the slave), 7 for
    // TCP. An RTU frame also ends in 2 CRC bytes that are not data; a TCP frame has no checksum.
    ReportPolledFrame(ctx, rsp, rc, modbus_get_header_length(ctx->lib),
                      ctx->backendType == JVMODBUS_BACKEND_RTU ? 2 : 0);
}

// The type values start at 0, so -1 can be told apart from every real type.
int jvmodbus_get_backend_type(const jvmodbus_t *ctx)
{
    if (!Valid(ctx))
        return -1;
    return ctx->backendType;
}

int jvmodbus_connect(jvmodbus_t *ctx)
{
    if (!Valid(ctx))
        return -1;
    if (ctx->lib)
        return modbus_connect(ctx->lib);
    return ctx->backend->connect(ctx);
}

// A null context is ignored without touching errno, unlike in the calls that report a result. The
// context stays allocated and can be connected again.
void jvmodbus_close(jvmodbus_t *ctx)
{
    if (!ctx)
        return;
    if (ctx->lib)
        modbus_close(ctx->lib);
    else if (ctx->backend)
        ctx->backend->close(ctx);
}

// Call jvmodbus_close() first for a libmodbus context, since modbus_free() releases memory but
// does not close the connection. A context with its own backend is closed here.
void jvmodbus_free(jvmodbus_t *ctx)
{
    if (!ctx)
        return;
    if (ctx->lib) {
        modbus_free(ctx->lib);
    } else if (ctx->backend) {
        // The order matters: close still needs the backend data (ASCII restores the saved port
        // settings from it), free then releases that data, and the wrapper goes last because both
        // take it as argument.
        ctx->backend->close(ctx);
        ctx->backend->free(ctx);
    }
    delete ctx;
}

int jvmodbus_flush(jvmodbus_t *ctx)
{
    if (!Valid(ctx))
        return -1;
    if (ctx->lib)
        return modbus_flush(ctx->lib);
    // The result is the backend's: -1 on failure, otherwise the number shown in the debug message.
    // ASCII gives 0 on success, as tcflush() does not count bytes.
    const int rc = ctx->backend->flush(ctx);
    if (rc != -1)
        DebugPrint(ctx, "%d bytes flushed\n", rc);
    return rc;
}

int jvmodbus_set_slave(jvmodbus_t *ctx, int slave)
{
    if (!Valid(ctx))
        return -1;
    if (ctx->lib)
        return modbus_set_slave(ctx->lib, slave);
    // The accepted range is the backend's decision; ASCII takes 0 to 247 and refuses others with
    // EINVAL.
    return ctx->backend->setSlave(ctx, slave);
}

int jvmodbus_get_slave(jvmodbus_t *ctx)
{
    if (!Valid(ctx))
        return -1;
    if (ctx->lib)
        return modbus_get_slave(ctx->lib);
    return ctx->slave;
}

int jvmodbus_set_debug(jvmodbus_t *ctx, int flag)
{
    if (!Valid(ctx))
        return -1;
    // Stored in the wrapper for libmodbus contexts too, because the argument checks in this file
    // call DebugPrint() with the wrapper before libmodbus is reached.
    ctx->debug = flag;
    if (ctx->lib)
        return modbus_set_debug(ctx->lib, flag);
    return 0;
}

int jvmodbus_set_error_recovery(jvmodbus_t *ctx, modbus_error_recovery_mode mode)
{
    if (!Valid(ctx))
        return -1;
    if (ctx->lib)
        return modbus_set_error_recovery(ctx->lib, mode);
    // The mode is a set of flags, kept as an int so that a backend can test single bits, as the
    // ASCII integrity check does.
    ctx->errorRecovery = int(mode);
    return 0;
}

// On success both sec and usec are written, so neither may be null.
int jvmodbus_get_response_timeout(jvmodbus_t *ctx, uint32_t *sec, uint32_t *usec)
{
    if (!Valid(ctx))
        return -1;
    if (ctx->lib)
        return modbus_get_response_timeout(ctx->lib, sec, usec);
    *sec = uint32_t(ctx->responseTimeout.tv_sec);
    *usec = uint32_t(ctx->responseTimeout.tv_usec);
    return 0;
}

int jvmodbus_set_response_timeout(jvmodbus_t *ctx, uint32_t sec, uint32_t usec)
{
    if (!Valid(ctx))
        return -1;
    if (ctx->lib)
        return modbus_set_response_timeout(ctx->lib, sec, usec);
    // A response time-out of zero is refused, and whole seconds belong in sec: 1.5 s is passed as
    // sec 1 and usec 500000, not as usec 1500000. A refused call leaves the old time-out in place.
    if ((sec == 0 && usec == 0) || usec > 999999) {
        errno = EINVAL;
        return -1;
    }
    ctx->responseTimeout.tv_sec = long(sec);
    ctx->responseTimeout.tv_usec = long(usec);
    return 0;
}

int jvmodbus_get_byte_timeout(jvmodbus_t *ctx, uint32_t *sec, uint32_t *usec)
{
    if (!Valid(ctx))
        return -1;
    if (ctx->lib)
        return modbus_get_byte_timeout(ctx->lib, sec, usec);
    *sec = uint32_t(ctx->byteTimeout.tv_sec);
    *usec = uint32_t(ctx->byteTimeout.tv_usec);
    return 0;
}

// With the byte time-out disabled, the ASCII backend waits up to the response time-out for the
// second character of a hexadecimal pair.
int jvmodbus_set_byte_timeout(jvmodbus_t *ctx, uint32_t sec, uint32_t usec)
{
    if (!Valid(ctx))
        return -1;
    if (ctx->lib)
        return modbus_set_byte_timeout(ctx->lib, sec, usec);
    // Zero for both disables the byte time-out.
    if (usec > 999999) {
        errno = EINVAL;
        return -1;
    }
    ctx->byteTimeout.tv_sec = long(sec);
    ctx->byteTimeout.tv_usec = long(usec);
    return 0;
}

int jvmodbus_get_header_length(jvmodbus_t *ctx)
{
    if (!Valid(ctx))
        return -1;
    if (ctx->lib)
        return modbus_get_header_length(ctx->lib);
    // The number of bytes before the function code in a received frame, for example 2 for ASCII
    // (':' and slave).
    return int(ctx->backend->headerLength);
}

int jvmodbus_get_socket(jvmodbus_t *ctx)
{
    if (!Valid(ctx))
        return -1;
    if (ctx->lib)
        return modbus_get_socket(ctx->lib);
    // For ASCII this is the descriptor of the serial port, and closing the context sets it to -1.
    return ctx->s;
}

int jvmodbus_read_bits(jvmodbus_t *ctx, int addr, int nb, uint8_t *dest)
{
    if (!RequestFits(ctx, addr, nb))
        return -1;
    if (ctx->lib)
        return modbus_read_bits(ctx->lib, addr, nb, dest);
    // Coils and discrete inputs share one core function; the function code alone selects which
    // table the slave reads. The register reads below work the same way.
    return OwnReadBits(ctx, MODBUS_FC_READ_COILS, addr, nb, dest);
}

int jvmodbus_read_input_bits(jvmodbus_t *ctx, int addr, int nb, uint8_t *dest)
{
    if (!RequestFits(ctx, addr, nb))
        return -1;
    if (ctx->lib)
        return modbus_read_input_bits(ctx->lib, addr, nb, dest);
    return OwnReadBits(ctx, MODBUS_FC_READ_DISCRETE_INPUTS, addr, nb, dest);
}

int jvmodbus_read_registers(jvmodbus_t *ctx, int addr, int nb, uint16_t *dest)
{
    if (!RequestFits(ctx, addr, nb))
        return -1;
    if (ctx->lib)
        return modbus_read_registers(ctx->lib, addr, nb, dest);
    return OwnReadRegisters(ctx, MODBUS_FC_READ_HOLDING_REGISTERS, addr, nb, dest);
}

int jvmodbus_read_input_registers(jvmodbus_t *ctx, int addr, int nb, uint16_t *dest)
{
    if (!RequestFits(ctx, addr, nb))
        return -1;
    if (ctx->lib)
        return modbus_read_input_registers(ctx->lib, addr, nb, dest);
    return OwnReadRegisters(ctx, MODBUS_FC_READ_INPUT_REGISTERS, addr, nb, dest);
}

int jvmodbus_write_bit(jvmodbus_t *ctx, int addr, int status)
{
    // The count of 1 always fits, so this tests just the context and the address.
    if (!RequestFits(ctx, addr, 1))
        return -1;
    if (ctx->lib)
        return modbus_write_bit(ctx->lib, addr, status);
    return OwnWriteBit(ctx, addr, status);
}

int jvmodbus_write_register(jvmodbus_t *ctx, int addr, int value)
{
    if (!RequestFits(ctx, addr, 1))
        return -1;
    // A register holds 16 bits, written unsigned or as a signed word.
    if (value < -32768 || value > 0xFFFF) {
        // Negative values go out in two's complement: -1 as 0xFFFF and -32768 as 0x8000. So -1 and
        // 65535 write the same register content.
        DebugPrint(ctx, "ERROR Register value %d beyond 16 bits\n", value);
        errno = EINVAL;
        return -1;
    }
    if (ctx->lib)
        return modbus_write_register(ctx->lib, addr, value);
    return OwnWriteRegister(ctx, addr, value);
}

int jvmodbus_write_bits(jvmodbus_t *ctx, int addr, int nb, const uint8_t *data)
{
    if (!RequestFits(ctx, addr, nb))
        return -1;
    if (ctx->lib)
        return modbus_write_bits(ctx->lib, addr, nb, data);
    return OwnWriteBits(ctx, addr, nb, data);
}

int jvmodbus_write_registers(jvmodbus_t *ctx, int addr, int nb, const uint16_t *data)
{
    if (!RequestFits(ctx, addr, nb))
        return -1;
    if (ctx->lib)
        return modbus_write_registers(ctx->lib, addr, nb, data);
    return OwnWriteRegisters(ctx, addr, nb, data);
}

int jvmodbus_write_and_read_registers(jvmodbus_t *ctx, int writeAddr, int writeNb,
                                      const uint16_t *src, int readAddr, int readNb,
                                      uint16_t *dest)
{
    // Both ranges are checked before anything is sent, because the write and the read travel in
    // one request. A bad read address therefore prevents the write as well.
    if (!RequestFits(ctx, writeAddr, writeNb) || !RequestFits(ctx, readAddr, readNb))
        return -1;
    if (ctx->lib)
        return modbus_write_and_read_registers(ctx->lib, writeAddr, writeNb, src, readAddr,
                                               readNb, dest);
    return OwnWriteAndReadRegisters(ctx, writeAddr, writeNb, src, readAddr, readNb, dest);
}

int jvmodbus_report_slave_id(jvmodbus_t *ctx, int maxDest, uint8_t *dest)
{
    // This request carries no address or count, so the context is all there is to check. maxDest
    // limits what is stored in dest.
    if (!Valid(ctx))
        return -1;
    if (ctx->lib)
        return modbus_report_slave_id(ctx->lib, maxDest, dest);
    return OwnReportSlaveId(ctx, maxDest, dest);
}

const char *jvmodbus_strerror(int errnum)
{
    // Handles libmodbus's own codes and passes others on to the system's strerror(), so it fits
    // errno from either kind of context.
    return modbus_strerror(errnum);
}
