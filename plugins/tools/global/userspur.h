#ifndef JORV_USERSPUR_H
#define JORV_USERSPUR_H

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvvarray.h>
#include <jorvlib/random15.h>

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QVarLengthArray>
#include <QtCore/QVariant>

#include <memory>

namespace jvl {

class AdsClientPublication;
class BridgePublication;
class GlobalP;
class StaticSubscription;
class Subscription;

namespace vtype3 {
class SQLPublication3;
}

// The test tags of one test publisher instance, named "<instance>.<name>" (the OPC tester's
// write arrays "OpcWriteArray.0001".. without it), with their timers; lives in the plug-in's
// thread. Both modes publish Pub480Test (16 x 30 ints), AdsClientPublication and OpcTestOn.
//
// Tag test mode (OpcTestOn stored false): text, double and shape-changing horse tags and
// Fat.Horse.1..9, n doubles each, element j = tick x 100 + n x 10 + j + 1, updated every
// 200 ms. OPC tester (OpcTestOn stored true): every Opc.CycleTime ms counts OPC.Heartbeat,
// writes a control status word (bit 13 at random) to ControlStatus, jitters the Feedbacks
// by -5..+5 within 0..100 when the bit is clear, and fills OpcWriteArray.k (k of
// Opc.ArraySize, k ints each, element j = generation x k x size + j) for the next
// generation; each Heartbeat update is written on to Watchdog.
class UserSpur : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultCycleTimeMs = 5000;
    static constexpr int DefaultArraySize = 100;
    // The most write arrays: array k holds k values.
    static constexpr int MaximumArraySize = 1000;

    UserSpur(QString instanceId, GlobalP *plugin);
    // Takes every tag and subscription of the instance down.
    ~UserSpur() override;

signals:
    void signal_setWindowTitle(QString value);

public slots:
    void OpcTestTimeout();
    // Nothing connects to it.
    void UpdateOpcWriteArray(PLUGINID, JORVID, JorvVArray varray, int index = 0, int count = 0,
                             QVariant = QVariant(""));
    void OpcHeartbeatUserUpdateSlot(JorvVArray varray, int index, QVariant updateSource);
    void FatHorseTimeout();

private:
    void createTagTestTags();
    void createOpcTester();
    vtype3::SQLPublication3 *publish(const QString &logName, const QString &name, const UserDataProperty &property,
                                     JorvVArray &values, bool autoUpdate, bool autoTrack, int propertyAction,
                                     int valueAction);
    JorvVArray fatHorseValues(int n) const;
    JorvVArray writeArrayValues(int k) const;

    GlobalP *m_plugin;
    QString m_prefix;
    int m_tick = 0;
    QTimer m_tickTimer;
    vtype3::SQLPublication3 *m_fatHorse[9] = {};
    vtype3::SQLPublication3 *m_opcTestOn = nullptr;
    vtype3::SQLPublication3 *m_cycleTimeTag = nullptr;
    vtype3::SQLPublication3 *m_arraySizeTag = nullptr;
    QTimer m_opcTimer;
    bool m_opcTester = false;
    int m_cycleTime = DefaultCycleTimeMs;
    int m_arraySize = DefaultArraySize;
    int m_heartbeat = 0;
    BridgePublication *m_heartbeatTag = nullptr;
    Subscription *m_heartbeatIn = nullptr;
    Subscription *m_watchdog = nullptr;
    Subscription *m_controlStatus = nullptr;
    StaticSubscription *m_feedbacks = nullptr;
    Subscription *m_setpoints = nullptr;
    vtype3::SQLPublication3 *m_prettyHorse = nullptr;
    vtype3::SQLPublication3 *m_stupidHorse = nullptr;
    vtype3::SQLPublication3 *m_badHorse = nullptr;
    vtype3::SQLPublication3 *m_pub480 = nullptr;
    vtype3::SQLPublication3 *m_colRowHorse = nullptr;
    AdsClientPublication *m_typedTag = nullptr;
    int m_generation = 1;
    QVarLengthArray<BridgePublication *, 256> m_writeArrays;
    algo::Random15 m_random;
};

} // namespace jvl

#endif // JORV_USERSPUR_H
