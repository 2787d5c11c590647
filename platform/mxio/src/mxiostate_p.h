#ifndef JORV_MXIOSTATE_P_H
#define JORV_MXIOSTATE_P_H

// The stand-in's racks, handles, pending results and call log, one set per process, guarded
// by one mutex.

#include "mxiostandin.h"

#include <wirefaults.h>

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QMutex>

#include <deque>
#include <functional>

namespace mxiostandin {
namespace Internal {

enum class Kind { Cpu, DigitalIn, DigitalOut, AnalogIn, AnalogOut, Rtd, Thermocouple, Passive };

struct Module
{
    quint16 type = 0;
    Kind kind = Kind::Passive;
    int channels = 0;
    quint32 bits = 0;
    QVector<double> values;   // one per channel
    QVector<bool> open;       // open inputs
};

// The input channel reads what the output channel drives.
struct Wire
{
    int outSlot = 0;
    int outChannel = 0;
    int inSlot = 0;
    int inChannel = 0;
};

struct Rack
{
    bool reachable = true;
    quint16 word1 = 1;
    quint16 word2 = 0;
    QVector<Module> modules;    // slot 0 is the CPU
    QVector<Wire> wires;        // one per wired input
};

// An open connection: the rack it reaches and the time-out its calls wait for an answer.
struct Handle
{
    QString ip;
    quint32 timeoutMs = 0;  // ms of system time, 0: no time-out
};

struct Injection
{
    QString function;
    QString ip;
    int code = 0;
    int times = 0;
};

struct State
{
    QMutex mutex;
    quint16 version = 0x2500;
    quint32 buildDate = 0x20181017;
    QMap<QString, Rack> racks;
    QHash<int, Handle> handles;  // open handle -> its connection
    int nextHandle = 1;
    QVector<Injection> injections;
    std::deque<Call> log;     // the latest kCallsKept calls
    quint64 callCount = 0;    // calls since reset(): the number of the latest
    std::function<qint64()> clock;  // empty: the wall clock
};

// The faults of the wire switched on while the stand-in runs, from JORV_MXIO_FAULT at the
// first use and from the control port JORV_MXIO_CONTROL_PORT names (opened at the first use).
jvl::sim::WireFaults &wireFaults();
// The racks and wires the environment names (JORV_MXIO_RACKS, JORV_MXIO_WIRES) are there from
// the first use on.
State &state();
// "<address>=<type>,<type>...;<address>=..." into racks, or false with the fault in *error.
bool parseRacks(const QString &spec, QMap<QString, QVector<quint16>> *racks, QString *error);
// "<address>=<slot>.<channel>><slot>.<channel>,...;<address>=..." into wires, or false with the
// fault in *error.
bool parseWires(const QString &spec, QMap<QString, QVector<Wire>> *wires, QString *error);
// Wires onto the racks of the state, each checked against its rack (an output and an input
// channel of the same family); false with the fault in *error and nothing wired when one does
// not fit. Called under the state's lock.
bool addWiresLocked(State &s, const QMap<QString, QVector<Wire>> &wires, QString *error);
// The wired inputs of one slot take what their outputs drive: called whenever they are read.
void followWires(Rack &rack, int inSlot);
Module makeModule(quint16 type);
int channelCount(quint16 type);

} // namespace Internal
} // namespace mxiostandin

#endif // JORV_MXIOSTATE_P_H
