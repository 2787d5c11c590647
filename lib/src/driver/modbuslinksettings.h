#ifndef JORV_MODBUSLINKSETTINGS_H
#define JORV_MODBUSLINKSETTINGS_H

// The settings texts of the Modbus links, read into the channel they name. A port or slave
// part that is missing or spells no number takes its default. A number that does not fit
// its field (a port beyond 1..65535, a baud rate no serial port is set to, 9 data bits)
// names no channel: `unfit` then says which part and why, so that the link is refused with
// a line rather than opened on a wrapped port or a serial framing the library replaces.

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QString>

namespace jvl {

// "device,baud,parity,data,stop": RTU on a serial port. Baud rate, data bits and stop bits
// are decimal numbers, the parity is the third field's first character (N, E or O).
struct JORV3LIB_EXPORT ModbusSerialSettings
{
    QString device;
    int baud = 0;
    char parity = '\0';
    int dataBits = 0;
    int stopBits = 0;
    QString unfit;  // empty when every part fits
};
JORV3LIB_EXPORT ModbusSerialSettings ParseModbusSerialSettings(const QString &settings);

// "host[:port[:slave]]": Modbus TCP (port 502, slave 0 when missing or no number), or with
// ParseModbusRtuTcpAddress "host[:port]", RTU frames over TCP (port 4001 when missing or no
// number; no slave part).
struct JORV3LIB_EXPORT ModbusTcpAddress
{
    QString host;
    int port = 502;
    int slave = 0;
    QString unfit;  // empty when every part fits
};
JORV3LIB_EXPORT ModbusTcpAddress ParseModbusTcpAddress(const QString &settings);
JORV3LIB_EXPORT ModbusTcpAddress ParseModbusRtuTcpAddress(const QString &settings);

// The port part of any link's "host:port" text, read as the Modbus links read theirs: a part
// that spells no integer leaves *port at the link's default; one that spells an integer
// beyond 1..65535 names no port: false, with why in *unfit ("port 70000 does not fit a TCP
// port (1..65535)").
JORV3LIB_EXPORT bool ReadTcpPortPart(const QString &text, quint16 *port, QString *unfit);

} // namespace jvl

#endif // JORV_MODBUSLINKSETTINGS_H
