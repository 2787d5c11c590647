#ifndef JVMODBUS_H
#define JVMODBUS_H

// Modbus client interface of the system. One opaque context type reaches every
// transport: TCP and RTU on a serial port go to Debian's libmodbus, RTU over TCP and
// ASCII to the system's own back ends (jvmodbus_rtutcp.cpp, jvmodbus_ascii.cpp).
// Every operation behaves as the libmodbus operation of the same name: -1 (or null)
// with errno set to a POSIX or libmodbus code (EMBBADCRC, EMBXILADD, ...) on failure,
// so jvmodbus_strerror() and libmodbus's constants serve every context alike.
//
// Threading: a context is used by one thread at a time; the monitor hooks run in that
// thread, inside the calls that receive.

#include <jorvlib/jorv3lib_global.h>

#include <modbus.h>   // error codes, limits and error-recovery flags
#include <stdint.h>

typedef struct _jvmodbus jvmodbus_t;

// Back-end types as jvmodbus_get_backend_type() reports them.
enum {
    JVMODBUS_BACKEND_RTU = 0,      // serial RTU (libmodbus)
    JVMODBUS_BACKEND_RTU_TCP = 1,  // RTU frames over a TCP connection
    JVMODBUS_BACKEND_TCP = 2,      // Modbus TCP (libmodbus)
    JVMODBUS_BACKEND_ASCII = 3     // serial ASCII
};

// Item hook: one call per request and per matching response compared by the client,
// and one per frame that modbus_poll() picks up. CRCs are 0 where the frame has none.
typedef void (*jvmodbus_monitor_add_item_fnc)(jvmodbus_t *ctx, int isRequest, int slave,
                                              int function, int address, int count,
                                              uint16_t crcCalculated, uint16_t crcReceived);
// Raw-data hook: the bytes of each successful read while a message is received.
typedef void (*jvmodbus_monitor_raw_data_fnc)(jvmodbus_t *ctx, const uint8_t *data,
                                              int length, int endOfMessage);

// Creation. The caller owns the context and releases it with jvmodbus_free(). A port
// beyond 0..65535 is refused (null, EINVAL) where libmodbus would connect to its low 16
// bits; so is a serial framing that libmodbus would replace without a word (a baud rate it
// does not know, data bits beyond 5..8, stop bits other than 1 or 2).
JORV3LIB_EXPORT jvmodbus_t *jvmodbus_new_tcp(const char *ip, int port);
JORV3LIB_EXPORT jvmodbus_t *jvmodbus_new_rtu(const char *device, int baud, char parity,
                                             int dataBits, int stopBits);
JORV3LIB_EXPORT jvmodbus_t *modbus_new_rtu_tcp(const char *ip, int port);
JORV3LIB_EXPORT jvmodbus_t *modbus_new_ascii(const char *device, int baud, char parity,
                                             int dataBits, int stopBits);
JORV3LIB_EXPORT int modbus_ascii_set_serial_mode(jvmodbus_t *ctx, int mode);

// Monitoring.
JORV3LIB_EXPORT void modbus_register_monitor_add_item_fnc(jvmodbus_t *ctx,
                                                          jvmodbus_monitor_add_item_fnc fnc);
JORV3LIB_EXPORT void modbus_register_monitor_raw_data_fnc(jvmodbus_t *ctx,
                                                          jvmodbus_monitor_raw_data_fnc fnc);
// Listens about 500 us for one frame on the line and reports it to the item hook.
JORV3LIB_EXPORT void modbus_poll(jvmodbus_t *ctx);

// The baud rates the serial back ends set a port to, ascending (*count of them): the
// standard rates of termios from 110 to 4000000 baud that libmodbus's RTU back end knows.
// For any other libmodbus sets 9600.
JORV3LIB_EXPORT const int *jvmodbus_baud_rates(int *count);
JORV3LIB_EXPORT int jvmodbus_baud_rate_supported(int baud);

// Context settings and life cycle.
JORV3LIB_EXPORT int jvmodbus_get_backend_type(const jvmodbus_t *ctx);
JORV3LIB_EXPORT int jvmodbus_connect(jvmodbus_t *ctx);
JORV3LIB_EXPORT void jvmodbus_close(jvmodbus_t *ctx);
JORV3LIB_EXPORT void jvmodbus_free(jvmodbus_t *ctx);
JORV3LIB_EXPORT int jvmodbus_flush(jvmodbus_t *ctx);
JORV3LIB_EXPORT int jvmodbus_set_slave(jvmodbus_t *ctx, int slave);
JORV3LIB_EXPORT int jvmodbus_get_slave(jvmodbus_t *ctx);
JORV3LIB_EXPORT int jvmodbus_set_debug(jvmodbus_t *ctx, int flag);
JORV3LIB_EXPORT int jvmodbus_set_error_recovery(jvmodbus_t *ctx, modbus_error_recovery_mode mode);
JORV3LIB_EXPORT int jvmodbus_get_response_timeout(jvmodbus_t *ctx, uint32_t *sec, uint32_t *usec);
JORV3LIB_EXPORT int jvmodbus_set_response_timeout(jvmodbus_t *ctx, uint32_t sec, uint32_t usec);
JORV3LIB_EXPORT int jvmodbus_get_byte_timeout(jvmodbus_t *ctx, uint32_t *sec, uint32_t *usec);
JORV3LIB_EXPORT int jvmodbus_set_byte_timeout(jvmodbus_t *ctx, uint32_t sec, uint32_t usec);
JORV3LIB_EXPORT int jvmodbus_get_header_length(jvmodbus_t *ctx);
JORV3LIB_EXPORT int jvmodbus_get_socket(jvmodbus_t *ctx);

// Client operations (addresses and counts as on the wire; results as libmodbus's). An
// address or a count beyond the request's 16-bit field, or a register value beyond
// -32768..65535, is refused (-1, EINVAL) before anything is sent: libmodbus would send its
// low 16 bits, another register.
JORV3LIB_EXPORT int jvmodbus_read_bits(jvmodbus_t *ctx, int addr, int nb, uint8_t *dest);
JORV3LIB_EXPORT int jvmodbus_read_input_bits(jvmodbus_t *ctx, int addr, int nb, uint8_t *dest);
JORV3LIB_EXPORT int jvmodbus_read_registers(jvmodbus_t *ctx, int addr, int nb, uint16_t *dest);
JORV3LIB_EXPORT int jvmodbus_read_input_registers(jvmodbus_t *ctx, int addr, int nb, uint16_t *dest);
JORV3LIB_EXPORT int jvmodbus_write_bit(jvmodbus_t *ctx, int addr, int status);
JORV3LIB_EXPORT int jvmodbus_write_register(jvmodbus_t *ctx, int addr, int value);
JORV3LIB_EXPORT int jvmodbus_write_bits(jvmodbus_t *ctx, int addr, int nb, const uint8_t *data);
JORV3LIB_EXPORT int jvmodbus_write_registers(jvmodbus_t *ctx, int addr, int nb, const uint16_t *data);
JORV3LIB_EXPORT int jvmodbus_write_and_read_registers(jvmodbus_t *ctx, int writeAddr, int writeNb,
                                                      const uint16_t *src, int readAddr, int readNb,
                                                      uint16_t *dest);
JORV3LIB_EXPORT int jvmodbus_report_slave_id(jvmodbus_t *ctx, int maxDest, uint8_t *dest);

JORV3LIB_EXPORT const char *jvmodbus_strerror(int errnum);

#endif // JVMODBUS_H
