/*
 * Translates between AMS addresses and their text form, and turns ADS return codes into readable
 * messages. Parsing works on a local copy and hands over an address only when the port and all six
 * Net ID parts are valid. The messages come from a constant table that is copied into a map on
 * first use; later lookups share that map. A code without an entry still yields a text, so callers
 * can log any result directly.
 */
#include "adsaddress.h"

#include <QtCore/QMap>
#include <QtCore/QStringList>

namespace jvl {

bool ParseAmsAddress(const QString &text, AmsAddr &address)
{
    // Without a ':' there is no port part to read, so the text is refused before anything is
    // split.
    if (!text.contains(QLatin1Char(':')))
        return false;
    bool ok = false;
    // toUShort() fails for an empty part and for numbers above 65535, so "1.2.3.4.5.6:70000" is
    // refused. Port 0 passes here.
    const ushort port = text.section(QLatin1Char(':'), 1, 1).toUShort(&ok, 10);
    if (!ok)
        return false;
    // split() keeps empty parts, so "1..2.3.4.5" also yields six. It is the number conversion in
    // the loop that refuses it, at the empty second part.
    const QStringList parts = text.section(QLatin1Char(':'), 0, 0).split(QLatin1Char('.'));
    if (parts.size() != 6)
        return false;
    // The result is built in a local, because a bad part may turn up only after several bytes are
    // stored. The caller's address is written once, after the last check.
    AmsAddr parsed{};
    for (int i = 0; i < 6; ++i) {
        const ushort part = parts.at(i).toUShort(&ok, 10);
        // A part such as 300 still fits a ushort and converts without error. Without the range
        // check the cast below would store it as 44.
        if (!ok || part > 0xFF)
            return false;
        parsed.netId.b[i] = uint8_t(part);
    }
    parsed.port = port;
    address = parsed;
    return true;
}

// The output has the form that ParseAmsAddress() reads, so an address survives the way to text and
// back. An address of all zeros gives "0.0.0.0.0.0:0".
QString AmsAddressText(const AmsAddr &address)
{
    QStringList parts;
    // The byte is promoted to int in QString::number(), so it is written as a decimal number and
    // not as a character.
    for (uint8_t b : address.netId.b)
        parts << QString::number(b);
    return parts.join(QLatin1Char('.')) + QLatin1Char(':') + QString::number(address.port);
}

namespace {

// A plain pair of number and literal pointer lets the whole table be constant data, with no
// QString built before the first lookup.
struct ErrorRow
{
    int code;
    const char *text;
};

// These prefixes are joined to the texts at compile time, as adjacent string literals become one.
// They are undefined again right after the table, since macros with such short names would
// otherwise replace any matching identifier further down.
#define G "ADS GLOBAL ERROR: "
#define R "ADS ROUTER ERROR: "
#define D "ADS DEVICE ERROR: "
#define C "ADS CLIENT ERROR: "
#define T "ADS RTIME ERROR: "
#define S "ADS TCPSOCK ERROR: "

// The ADS return codes Beckhoff publishes for TwinCAT, and two socket errors.
const ErrorRow kErrors[] = {
    {0, G "no error"},
    {1, G "internal error"},
    {2, G "no real-time"},
    {3, G "allocation locked - memory error"},
    {4, G "mailbox full - the ADS message could not be sent"},
    {5, G "wrong receive HMSG"},
    {6, G "target port not found"},
    {7, G "target machine not found"},
    {8, G "unknown command ID"},
    {9, G "invalid task ID"},
    {10, G "no IO"},
    {11, G "unknown AMS command"},
    {12, G "Win32 error"},
    {13, G "port not connected"},
    {14, G "invalid AMS length"},
    {15, G "invalid AMS Net ID"},
    {16, G "installation level is too low"},
    {17, G "no debugging available"},
    {18, G "port disabled"},
    {19, G "port already connected"},
    {20, G "AMS Sync Win32 error"},
    {21, G "AMS Sync timeout"},
    {22, G "AMS Sync error"},
    {23, G "no index map for AMS Sync available"},
    {24, G "invalid AMS port"},
    {25, G "no memory"},
    {26, G "TCP send error"},
    {27, G "host unreachable"},
    {28, G "invalid AMS fragment"},
    {1280, R "locked memory cannot be allocated"},
    {1281, R "the router memory size could not be changed"},
    {1282, R "the mailbox has reached the maximum number of possible messages"},
    {1283, R "the debug mailbox has reached the maximum number of possible messages"},
    {1284, R "the port type is unknown"},
    {1285, R "router is not initialised"},
    {1286, R "the port number is already assigned"},
    {1287, R "the port is not registered"},
    {1288, R "the maximum number of ports has been reached"},
    {1289, R "the port is invalid"},
    {1290, R "TwinCAT router not active"},
    {1792, D "general device error"},
    {1793, D "service is not supported by server"},
    {1794, D "invalid index group"},
    {1795, D "invalid index offset"},
    {1796, D "reading/writing not permitted"},
    {1797, D "parameter size not correct"},
    {1798, D "invalid parameter value(s)"},
    {1799, D "device is not in a ready state"},
    {1800, D "device is busy"},
    {1801, D "invalid context (must be in Windows)"},
    {1802, D "out of memory"},
    {1803, D "invalid parameter value(s)"},
    {1804, D "not found (files, ...)"},
    {1805, D "syntax error in command or file"},
    {1806, D "objects do not match"},
    {1807, D "object already exists"},
    {1808, D "symbol not found"},
    {1809, D "symbol version invalid"},
    {1810, D "server is in invalid state"},
    {1811, D "AdsTransMode not supported"},
    {1812, D "notification handle is invalid"},
    {1813, D "notification client not registered"},
    {1814, D "no more notification handles"},
    {1815, D "size for watch too big"},
    {1816, D "device not initialized"},
    {1817, D "device has a timeout"},
    {1818, D "query interface failed"},
    {1819, D "wrong interface required"},
    {1820, D "class ID is invalid"},
    {1821, D "object ID is invalid"},
    {1822, D "request is pending"},
    {1823, D "request is aborted"},
    {1824, D "signal warning"},
    {1825, D "invalid array index"},
    {1826, D "symbol not active -> release handle and try again"},
    {1827, D "access denied"},
    {1828, D "missing license"},
    {1829, D "license expired"},
    {1830, D "license exceeded"},
    {1831, D "license invalid"},
    {1832, D "license system ID invalid"},
    {1833, D "license not time limited"},
    {1834, D "license issue time in the future"},
    {1835, D "license time period too long"},
    {1836, D "exception at system startup"},
    {1837, D "license file read twice"},
    {1838, D "invalid signature"},
    {1839, D "invalid public key certificate"},
    {1856, C "client error"},
    {1857, C "invalid parameter at service"},
    {1858, C "polling list\tis empty"},
    {1859, C "var connection already in use"},
    {1860, C "invoke ID in use"},
    {1861, C "timeout elapsed"},
    {1862, C "error in Win32 subsystem"},
    {1863, C "???"},
    {1864, C "ads dll"},
    {1865, C "ads dll"},
    {1872, C "internal error in ADS sync"},
    {1873, C "hash table overflow"},
    {1874, C "key not found in hash"},
    {1875, C "no more symbols in cache"},
    {1876, C "invalid response received"},
    {1877, C "sync port is locked"},
    {4096, T "internal fatal error in the TwinCAT real-time system"},
    {4097, T "timer value not valid"},
    {4098, T "task pointer has the invalid value 0"},
    {4099, T "stack pointer has the invalid value 0"},
    {4100, T "requested task priority already assigned"},
    {4101, T "no free task control block available"},
    {4102, T "no free semaphores available"},
    {4103, T "no free space available in the queue"},
    {4109, T "external sync interrupt already applied"},
    {4110, T "no external sync interrupt applied"},
    {4111, T "application of the external sync interrupt failed"},
    {4112, T "call of a service function in the wrong context"},
    {4119, T "Intel VT-x not supported"},
    {4120, T "Intel VT-x not enabled in the BIOS"},
    {4121, T "missing function in Intel VT-x"},
    {4122, T "activation of Intel VT-x failed"},
    {10060, S "a connection attempt failed because the connected party did not properly respond after a period "
              "of time, or established connection failed because connected host has FAILED to respond."},
    {10065, S "no route to a host. A socket operation was attempted to an unreachable host"},
};

#undef G
#undef R
#undef D
#undef C
#undef T
#undef S

// The map is built by the first call and lives until the program ends, so the returned reference
// stays valid. Initialisation of a local static is thread-safe in C++, and the map is only read
// afterwards, so calls may come from the router's thread as well.
const QMap<int, QString> &ErrorTable()
{
    static const QMap<int, QString> table = [] {
        QMap<int, QString> t;
        // A code has to appear once in the table, as insert() replaces an earlier text for the
        // same key. The texts are read as Latin-1, so a character outside that set would come out
        // wrong.
        for (const ErrorRow &row : kErrors)
            t.insert(row.code, QString::fromLatin1(row.text));
        return t;
    }();
    return table;
}

} // namespace

QString AdsErrorText(int code)
{
    const QMap<int, QString> &table = ErrorTable();
    // constFind() tells a missing code from a stored one without adding an entry to the shared
    // map.
    const auto it = table.constFind(code);
    // The number is filled in first and the text last, so a '%' inside a text would not be taken
    // for a placeholder. Code 1808 gives "1808: ADS DEVICE ERROR: symbol not found", and code 0
    // gives "0: ADS GLOBAL ERROR: no error".
    return QStringLiteral("%1: %2").arg(code).arg(it != table.constEnd() ? *it : QStringLiteral("ADS UNKNOWN ERROR"));
}

} // namespace jvl
