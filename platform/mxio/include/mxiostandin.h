#ifndef JORV_MXIOSTANDIN_H
#define JORV_MXIOSTANDIN_H

// The simulated racks behind the MXIO calls of mxio.h, for tests and demos. Racks are
// configured per IP address in memory; MXEIO_Connect to an address reaches its rack (the
// port is not consulted) and no socket is ever opened. Every MXIO call is logged with a time
// stamp and its number (the latest kCallsKept calls are kept, so that a process that runs for
// days stays flat), and the result of the next calls can be set beforehand (a time-out, a
// lost socket, any code). All functions are thread-safe: the plug-ins call MXIO from their own threads.
//
// A rack: the CPU in slot 0 (type word 0x4200), the modules in slots 1 and up in the order
// given, its CPU's two status words (1 and 0 after power-up: running), firmware revision
// 1.2.3.4 from 2018-10-17. A module's kind follows its type word's high nibble: 1 digital
// inputs, 2 digital outputs, 3 analog inputs, 4 analog outputs, 6 RTD (word & 0xF0FF 0x6000)
// or thermocouple inputs, anything else passive. Its channel count is bits 8-11 of the word
// (6 meaning 16 and 3 meaning 32). Values start at zero.

#include <QtCore/QString>
#include <QtCore/QVector>

#include <functional>

namespace mxiostandin {

// One MXIO call as the stand-in saw it.
struct Call
{
    quint64 number = 0;     // 1 for the first call after reset(), counting on over clearCalls()
    qint64 msecs = 0;       // the stand-in's clock (setClock), milliseconds
    QString function;       // "E42_AO_Writes", ...
    QString ip;             // the rack reached, empty when the handle named none
    int handle = -1;
    int slot = -1;          // -1 where the call has no slot, first channel or count
    int first = -1;
    int count = -1;
    quint32 bits = 0;       // digital writes and reads
    QVector<double> values; // analog writes and reads
    int result = 0;
};

// No racks, an empty log, no pending results, the wall clock, version 0x2500 built
// 2018-10-17.
void reset();
// The clock of the call log's time stamps: the wall clock (milliseconds since the epoch)
// while empty. A test that drives the time of the code it calls gives the same clock here,
// so that the log reads on that time; it is called under the stand-in's lock.
void setClock(std::function<qint64()> clock);
void setDllVersion(quint16 version, quint32 buildDate = 0x20181017);

// A rack at the address with these modules in slots 1, 2, ...; one already there is
// replaced (open handles to it stay valid).
void addRack(const QString &ip, const QVector<quint16> &moduleTypes);
// Racks from a text, "<address>=<type>,<type>...[;<address>=...]", type words in decimal or
// 0x hex ("127.0.0.1=0x4402,0x3400"); false with the fault in *error and nothing added when
// the text is malformed. A process that no test drives (the demo's daemon) gets its racks
// this way from the environment variable JORV_MXIO_RACKS, read once at the stand-in's first
// use (a bad value is logged and ignored); reset() removes them like any other rack.
bool addRacks(const QString &spec, QString *error = nullptr);
// Wires from a text, "<address>=<wire>,<wire>...[;<address>=...]", a wire
// "<output slot>.<channel>><input slot>.<channel>" ("127.0.0.1=1.0>4.0,1.1>4.1"): from then on
// the input channel reads what the output channel drives whenever it is read (E42_DI/AI/RTD/
// TC_Reads, digitalBits, analogValue), a digital input a digital output's bit, an analog,
// RTD or thermocouple input an analog output's value. A new wire to an input replaces the
// old; replacing the rack drops its wires. False with the fault in *error and nothing wired
// when the text is malformed or a wire does not fit its rack (no rack there, not an output and
// an input of one kind, a channel the module does not have). A process that no test drives
// gets its wires from JORV_MXIO_WIRES, read once at the stand-in's first use after
// JORV_MXIO_RACKS (a bad value is logged and ignored).
bool addWires(const QString &spec, QString *error = nullptr);
// An unreachable rack answers nothing: connecting and every call on a handle to it time out
// (2001). Racks are reachable when added.
void setReachable(const QString &ip, bool reachable);
// The CPU's status words (E42_ReadStatus). Word 1 of 3 is the I/O bus error that
// E42_ClearSafeStatus clears back to 1.
void setStatusWords(const QString &ip, quint16 word1, quint16 word2);
quint16 statusWord1(const QString &ip);

// Channel values of one module: inputs to be read (a wired input follows its output
// instead), outputs as last written (or preset).
void setAnalogValue(const QString &ip, int slot, int channel, double value);
double analogValue(const QString &ip, int slot, int channel);
// An open input reads 32768.0 until closed again.
void setOpenInput(const QString &ip, int slot, int channel, bool open);
void setDigitalBits(const QString &ip, int slot, quint32 bits);
quint32 digitalBits(const QString &ip, int slot);

// The next `times` calls of the function (every function when empty) to the rack at ip
// (every rack when empty) return the code and do nothing else. A lost socket (2005) also
// closes the handle the call came with.
void injectResult(const QString &function, int code, int times = 1, const QString &ip = QString());

// How many calls the log keeps: the oldest is dropped when a newer one comes. A test that
// follows the log as it grows reads on from the number of the last call it took.
constexpr int kCallsKept = 10000;

// The calls kept since the last reset or clearCalls, oldest first; with a name, that
// function's.
QVector<Call> calls(const QString &function = QString());
// The calls made since the last reset, the ones no longer kept included: the number of the
// latest call.
quint64 callCount();
void clearCalls();
// Handles open to the rack.
int openHandles(const QString &ip);

} // namespace mxiostandin

#endif // JORV_MXIOSTANDIN_H
