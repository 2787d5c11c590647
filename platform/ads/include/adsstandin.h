#ifndef JORV_ADSSTANDIN_H
#define JORV_ADSSTANDIN_H

// The script of the simulated ADS router behind <adsapi.h>: PLCs in memory with their
// symbol tables, values that the test or a PLC cycle changes, and faults on demand. The
// router is process-wide and thread-safe; notifications are delivered on its own thread.

#include "adsapi.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

namespace adsstandin {

// Return codes the router gives.
enum : int32_t {
    ErrTargetPortNotFound = 6,
    ErrTargetMachineNotFound = 7,
    ErrInvalidIndexGroup = 1794,
    ErrInvalidIndexOffset = 1795,
    ErrInvalidSize = 1797,
    ErrSymbolNotFound = 1808,
    ErrSymbolVersionInvalid = 1809,
    ErrInvalidState = 1810,
    ErrNotificationHandle = 1812,
    ErrTimeout = 1861,
    ErrPortNotOpen = 1864,
};

AmsAddr address(const QString &text);  // "5.12.34.56.1.1:851"

// Everything gone: no PLCs, ports, handles or notifications; nothing injected; an empty log.
// Deliveries still queued are dropped.
void reset();

// The router's own Net ID (127.0.0.1.1.1 unless set) and the version it reports.
void setLocalNetId(const AmsNetId &netId);
void setDllVersion(int32_t version);

// A PLC runtime at the address, running, symbol version 1, no symbols.
void addPlc(const AmsAddr &plc, const QString &deviceName = QStringLiteral("Plc30 App"));
// A symbol with its value (size bytes, zero unless given), in index group 0x4040 at the
// next free offset. Symbols added after the first upload are part of the next program.
void addSymbol(const AmsAddr &plc, const QString &name, const QString &type, uint32_t size,
               const QString &comment = QString(), const QByteArray &value = QByteArray());
// A new program: the symbol version rises, every handle taken so far goes invalid (its
// notifications end) and the symbol-version notifications report it.
void loadNewProgram(const AmsAddr &plc);

// Values: a change is reported to every notification of the symbol.
void setValue(const AmsAddr &plc, const QString &name, const QByteArray &value);
QByteArray value(const AmsAddr &plc, const QString &name);
// The PLC program changes the symbol every period (ms): its bytes count up as one
// little-endian number. 0 stops it.
void setChanging(const AmsAddr &plc, const QString &name, int periodMs);
// The PLC program holds the symbol: writes succeed but the value stays, so nothing is
// reported back.
void setHeld(const AmsAddr &plc, const QString &name, bool held);

// A stopped PLC reads ADSSTATE_STOP, reports nothing and refuses writes (ErrInvalidState).
void setRunning(const AmsAddr &plc, bool running);
// An unreachable PLC times every request out (ErrTimeout).
void setReachable(const AmsAddr &plc, bool reachable);
// The next `times` calls of a function ("AdsSyncWriteReqEx", ...) fail with the code and do
// nothing else; with a group, only calls with that index group count.
void injectError(const QString &function, int32_t code, int times = 1, uint32_t indexGroup = 0);

struct Write
{
    int32_t port;
    uint32_t indexGroup;
    uint32_t indexOffset;
    QByteArray data;
    int32_t result;
};
QList<Write> writes();
// Calls of a function so far.
int calls(const QString &function);
// Live counts over every PLC.
int openPorts();
int notifications();
int handles();
// Waits (up to the time) until no delivery is queued or running; false on time-out.
bool waitIdle(int timeoutMs = 5000);

} // namespace adsstandin

#endif // JORV_ADSSTANDIN_H
