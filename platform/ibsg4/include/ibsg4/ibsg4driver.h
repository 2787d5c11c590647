#ifndef IBSG4_IBSG4DRIVER_H
#define IBSG4_IBSG4DRIVER_H

// The Interbus-S G4 driver: a controller named by a settings text ("IBB1N1"), polled on the
// poll timer, whose bus status, diagnostics, configuration and inputs come back through the
// virtual callbacks and which takes the whole output images and bus commands. In this
// build the controller is simulated (ibsg4simulation.h).
//
// Lives in the thread that starts it: timers and callbacks run there, and the callbacks
// deliver the current value only when it changed since the last delivery.

#include <ibsg4/ibsg4global.h>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVarLengthArray>

class QTimer;

namespace ibsg4 {

using IbsG4Words = QVarLengthArray<unsigned short, 256>;
using IbsG4Ints = QVarLengthArray<int, 256>;
using IbsG4Texts = QVarLengthArray<QString, 256>;

enum IbsG4BusCommandTyp {
    IbsG4NoCommand = 0,
    IbsG4StopBus = 1,
    IbsG4StartBus = 2,
    IbsG4ResetController = 3,
    IbsG4ReadPhysicalConfig = 4,
    IbsG4ResetModuleError = 5,
};

// Bus status as the status callback delivers it.
enum IbsG4BusStatus { IbsG4BusStopped = 0, IbsG4BusRunning = 1, IbsG4BusError = 2 };

// The controller's device interface; carries nothing its users call.
class IBSG4_EXPORT IbsG4IbDdiWnt
{
public:
    virtual ~IbsG4IbDdiWnt();
};

class IBSG4_EXPORT IbsG4Driver : public QObject
{
    Q_OBJECT

public:
    IbsG4Driver();
    ~IbsG4Driver() override;

    // Null until the driver was started. A user that changes a period restarts the timer
    // itself (through the time scale) or stops it.
    QTimer *pollTimer() const { return m_pollTimer; }
    QTimer *timeoutTimer() const { return m_timeoutTimer; }
    QString settings() const { return m_settings; }

    // Opens the controller named by settings and polls it every pollCycle ms (none for a
    // period below 1); without an answer for timeout ms the bus is reported in error, and a
    // poll's answer later than that is dropped (none for a time-out below 1).
    void startIbsG4Driver(int pollCycle, int timeout, const QString &settings);
    void stopIbsG4Driver();

    // 80 ints (20 rows Id, Class, InWords, OutWords), 20 names, 40 ints (20 rows Type, Enable).
    void updateIbsG4ModuleList(const IbsG4Ints &list);
    void updateIbsG4ModuleNames(const IbsG4Texts &names);
    void updateIbsG4BusConfigRef(const IbsG4Ints &reference);
    // The whole output image, after each change.
    void updateIbsG4DigitalOutputs(const IbsG4Words &image);
    void updateIbsG4AnalogOutputs(const IbsG4Words &image);
    // False when the controller refused the command or the driver does not run.
    bool runIbsG4BusCommand(IbsG4BusCommandTyp command);

    // The callbacks, in this order; each takes the current value.
    virtual void updateChangesIbsG4BusStatus(int &status);
    virtual void updateChangesIbsG4BusCommand(int &command);
    virtual void updateChangesIbsG4BusDiagnostics(IbsG4Words &diagnostics);
    virtual void updateChangesIbsG4BusConfigRef(IbsG4Ints &reference);
    virtual void updateChangesIbsG4BusConfigAct(IbsG4Ints &actual);
    virtual void updateChangesIbsG4DigitalInputs(IbsG4Words &inputs);
    virtual void updateChangesIbsG4AnalogInputs(IbsG4Words &inputs);
    // After every poll the controller answered, once its changes were delivered: what a
    // user's heartbeat counts (the callbacks above run only when something changed).
    virtual void ibsG4PollAnswered();

private:
    void pollTriggered();
    // Delivers what the controller reports; refused: its negative confirmation (bus error).
    void takeAnswer(bool refused);
    void timeoutTriggered();
    // The bus in error now: no answer within the time-out, or the connection lost.
    void reportBusError();

    QTimer *m_pollTimer = nullptr;     // owned (child)
    QTimer *m_timeoutTimer = nullptr;  // owned (child)
    QString m_settings;
    bool m_running = false;
    int m_timeout = 0;
    // What was delivered last; a delivery happens when the controller's value differs.
    int m_status = -1;
    int m_command = -1;
    IbsG4Words m_diagnostics;
    // The tables handed over, kept for the controller the next start opens.
    IbsG4Ints m_moduleList;
    IbsG4Texts m_moduleNames;
    IbsG4Ints m_configRef;
    IbsG4Ints m_actual;
    IbsG4Words m_inputs;
    IbsG4Words m_analogInputs;
    bool m_delivered = false;
    bool m_answerPending = false;  // a delayed answer is on its way
    int m_session = 0;             // counts the starts: what a delayed answer belongs to
};

} // namespace ibsg4

#endif // IBSG4_IBSG4DRIVER_H
