/*
 * Drives the CD control engine without its plugin host: the harness derives from the calculation
 * class, starts it with small known models, and records what it publishes. A published array goes
 * through publish, which compares it with the values last stored under that hook name in m_tags,
 * stores the runs that changed, appends a HookCall to calls, and then hands each run to the
 * loop-back handler, if one is registered. Handlers feed the runs into the engine's own Check and
 * Calculate methods, which may publish again, so calls can nest. A test calls start or
 * startWithModel before it uses the arrays.
 */
#include "cdcontrolharness.h"

#include <arraypublication.h>
#include <jorvcore/base/timescale.h>
#include <jorvlib/profilestatistics.h>

#include <cmath>

namespace cdcontrol {
namespace test {

namespace {

template <typename Array, typename Convert>
Array convertAll(const JorvVArray &values, Convert convert)
{
    Array out;
    out.reserve(values.size());
    for (const QVariant &v : values)
        out.append(convert(v));
    return out;
}

} // namespace

JorvVArray toVariants(const DoubleArray &numbers)
{
    JorvVArray out;
    out.reserve(numbers.size());
    for (double v : numbers)
        out.append(v);
    return out;
}

// Exact comparison without a tolerance. Shapes are compared first, since at() has no bounds check:
// 2 x 3 and 3 x 2 differ although both hold six elements. Two empty matrices of the same shape are
// equal, while a NaN element makes a matrix unequal even to itself.
bool sameMatrix(const matrix &a, const matrix &b)
{
    if (a.rows() != b.rows() || a.cols() != b.cols())
        return false;
    for (std::uint32_t r = 0; r < a.rows(); ++r) {
        for (std::uint32_t c = 0; c < a.cols(); ++c) {
            if (a.at(r, c) != b.at(r, c))
                return false;
        }
    }
    return true;
}

void startEightZones(EngineHarness &e)
{
    e.start(8, 40);
    e.m_databoxesPerZone = 4.0;
    e.m_actuatorResponseWidth = 3.0;
    // Zones are four databoxes wide with centres at 6.5, 10.5 up to 34.5. They span 4.5 to 36.5,
    // so of the 40 databoxes four stay uncovered at each edge.
    for (int i = 0; i < 8; ++i)
        e.m_cdControlMappingArray[i] = 6.5 + 4.0 * i;
    e.CalculateActuatorResponse(0.0, 0.0, 1.0);
    e.CalculateControlMatrices();
    // The eight feedbacks sum to 400, a mean of 50 within a span of 40 to 60. The statistics are
    // taken from this array, so they must be recalculated if it is changed.
    e.m_actuatorFeedbackArray = DoubleArray{40, 45, 50, 55, 60, 55, 50, 45};
    e.m_actuatorFeedbackStats = statisticsOf(e.m_actuatorFeedbackArray, 0);
}

DoubleArray statisticsOf(const DoubleArray &profile, int edgeMode)
{
    DoubleArray stats;
    jvl::ProfileStatistics::CalculateProfileStatistics(profile, stats, edgeMode, 0, 0);
    return stats;
}

DoubleArray HookCall::doubles() const
{
    return convertAll<DoubleArray>(values, [](const QVariant &v) { return v.toDouble(); });
}

IntArray HookCall::ints() const
{
    return convertAll<IntArray>(values, [](const QVariant &v) { return v.toInt(); });
}

BoolArray HookCall::bools() const
{
    return convertAll<BoolArray>(values, [](const QVariant &v) { return v.toBool(); });
}

EngineHarness::EngineHarness(QObject *parent) : CdControlCalculations(parent) {}

void EngineHarness::start(int zones, int databoxes)
{
    m_nbrZones = zones;
    m_nbrDataboxes = databoxes;
    InitArrays();
    // m_nbrControls is used as it stands, so a test with several controls sets it before calling
    // start.
    jvl::FillArray(m_controlReady, m_nbrControls, false);
    m_initialised = true;
}

void EngineHarness::startWithModel(int zones, int databoxes)
{
    start(zones, databoxes);
    // The cast keeps the fraction: 42 databoxes over 8 zones give 5.25, not 5.
    m_databoxesPerZone = double(databoxes) / zones;
    // Spreads the zone centres evenly over databoxes counted from 1. With 8 zones and 40 databoxes
    // the width is 5, the first centre 0.5 + 5 * 0.5 = 3.0 (the middle of boxes 1 to 5) and the
    // last 38.0.
    for (int i = 0; i < zones; ++i)
        m_cdControlMappingArray[i] = 0.5 + m_databoxesPerZone * (i + 0.5);
    CalculateActuatorResponse(0.0, 0.0, 1.0);
    CalculateControlMatrices();
}

void EngineHarness::loopBack(const QString &hook, Handler handler)
{
    m_loopBacks.insert(hook, std::move(handler));
}

void EngineHarness::loopBackAsInstance()
{
    loopBack(QStringLiteral("UpdateChangesCdControlErrorProfileArray"),
             [this](const JorvVArray &v, int i) { CheckErrorProfile(v, i); });
    loopBack(QStringLiteral("UpdateChangesCdControlPositionDeltaArray"),
             [this](const JorvVArray &v, int i) { CheckPositionChange(v, i); });
    loopBack(QStringLiteral("UpdateChangesFilteredProfileArray"),
             [this](const JorvVArray &v, int i) { CheckFilteredProfile(v, i); });
    loopBack(QStringLiteral("UpdateChangesCdControlTargetProfileArray"),
             [this](const JorvVArray &v, int i) { CheckTargetProfile(v, i); });
    loopBack(QStringLiteral("UpdateChangesMappedTargetProfileArray"),
             [this](const JorvVArray &v, int i) { CheckMappedTargetProfile(v, i); });
    loopBack(QStringLiteral("UpdateChangesActuatorFeedbackArray"),
             [this](const JorvVArray &v, int i) { CheckActuatorFeedbacks(v, i); });
    loopBack(QStringLiteral("UpdateChangesActuatorFeedbackRealArray"),
             [this](const JorvVArray &v, int i) { CheckActuatorRealFeedbacks(v, i); });
    loopBack(QStringLiteral("UpdateChangesActuatorSetpointArray"),
             [this](const JorvVArray &v, int i) { CheckActuatorSetpoints(v, i); });
    loopBack(QStringLiteral("UpdateChangesActuatorSetpointRealArray"),
             [this](const JorvVArray &v, int i) { CheckActuatorRealSetpoints(v, i); });
    loopBack(QStringLiteral("UpdateChangesActuatorStoredSetpointArray"),
             [this](const JorvVArray &v, int i) { CheckActuatorStoredSetpoints(v, i); });
    loopBack(QStringLiteral("UpdateChangesScannerProfileRawArray"), [this](const JorvVArray &v, int i) {
        if (!CheckScannerProfileRawArray(v, i))
            return;
        m_machineSheetBreak = false;
        // With mode 1, a mixing of 0 calculates on arrival of the first profile and a mixing of 1
        // on arrival of the second. At 0.5 neither handler starts the calculation itself.
        if (m_scannerProfileMode == 0 || (m_scannerProfileMode == 1 && m_scannerProfileMixing <= 1e-6))
            CalculateScannerProfile();
    });
    loopBack(QStringLiteral("UpdateChangesScannerProfile2RawArray"), [this](const JorvVArray &v, int i) {
        if (m_scannerProfileMode == 0 || !CheckScannerProfile2RawArray(v, i))
            return;
        m_machineSheetBreak = false;
        if (m_scannerProfileMixing >= 0.999999)
            CalculateScannerProfile();
    });
    loopBack(QStringLiteral("UpdateChangesCdControlControlReady"), [this](const JorvVArray &v, int i) {
        // A run that would reach past the end of m_controlReady is dropped whole, not clipped.
        if (m_nbrControls <= 0 || i < 0 || i + v.size() > m_controlReady.size())
            return;
        for (int k = 0; k < v.size(); ++k) {
            // The element of this instance's own control is skipped, so its own publication coming
            // back does not overwrite it. With own index 1, a run of two values at index 1 changes
            // element 2 only. The control step is tried either way.
            if (i + k != m_controlIndex)
                m_controlReady[i + k] = v.at(k).toBool();
        }
        ExecuteControlStep(false);
    });
    loopBack(QStringLiteral("UpdateChangesBumpTestZones"), [this](const JorvVArray &v, int i) {
        // Values beyond the end of the array are ignored. The databoxes per zone are recalculated
        // once, after the whole run is in place.
        for (int k = 0; k < v.size() && i + k < m_bumpTestZones.size(); ++k)
            m_bumpTestZones[i + k] = v.at(k).toInt();
        CalculateDataboxesPerZone();
    });
    loopBack(QStringLiteral("UpdateChangesBumpTestDataboxes"), [this](const JorvVArray &v, int i) {
        for (int k = 0; k < v.size() && i + k < m_bumpTestDataboxes.size(); ++k)
            m_bumpTestDataboxes[i + k] = v.at(k).toDouble();
        CalculateDataboxesPerZone();
    });
}

void EngineHarness::clearLoopBacks()
{
    m_loopBacks.clear();
}

QStringList EngineHarness::names() const
{
    QStringList out;
    for (const HookCall &c : calls)
        out << c.name;
    return out;
}

int EngineHarness::count(const QString &hook) const
{
    int n = 0;
    for (const HookCall &c : calls)
        n += c.name == hook ? 1 : 0;
    return n;
}

// Searches from the newest call backwards; a hook that was not called gives a default HookCall.
HookCall EngineHarness::last(const QString &hook) const
{
    for (int i = calls.size() - 1; i >= 0; --i) {
        if (calls.at(i).name == hook)
            return calls.at(i);
    }
    return HookCall();
}

// Forgets the records only. The stored tags and loop-backs stay, so a later publication is still
// compared with the values sent before.
void EngineHarness::clearCalls()
{
    calls.clear();
    logEntries.clear();
}

// Recorded both in logEntries and in calls, which keeps its order among the other hooks. It
// bypasses publish, so no tag is stored and no loop-back runs.
void EngineHarness::AddLogEntry(QString text)
{
    logEntries << text;
    HookCall call;
    call.name = QStringLiteral("AddLogEntry");
    call.values.append(text);
    calls << call;
}

int EngineHarness::UpdateChangesCdControlControlReady(bool ready, int controlIndex)
{
    JorvVArray value;
    // The single value is stored at the control's own index, so the controls share one tag array.
    value.append(ready);
    return publish(QStringLiteral("UpdateChangesCdControlControlReady"), value, controlIndex, 1,
                   controlIndex);
}

bool EngineHarness::StartMachineRemainingTimeTimer()
{
    HookCall call;
    call.name = QStringLiteral("StartMachineRemainingTimeTimer");
    call.values.append(timerStarts);
    calls << call;
    // A refused start is still recorded, but leaves the countdown state as it was.
    if (!timerStarts)
        return false;
    BeginRemainingTime();
    countdownRunning = true;
    // Without realCountdown no timer is started, and a test advances the countdown by calling
    // countdownTick.
    if (realCountdown) {
        if (!m_countdownTimer) {
            m_countdownTimer = new QTimer(this);
            connect(m_countdownTimer, &QTimer::timeout, this, [this] { countdownTick(); });
        }
        m_countdownTimer->start(jvl::ScaledInterval(1000));
    }
    return true;
}

void EngineHarness::countdownTick()
{
    // While either flushing field is nonzero the tick does nothing: no second is counted and no
    // ready state is published.
    if (m_actuatorFlushingStart != 0 || m_actuatorFlushingStepCount != 0)
        return;
    // At the end of the countdown the timer is stopped before the sensor reference is saved; the
    // ready state is published after both.
    if (RemainingTimeSecond()) {
        countdownRunning = false;
        if (m_countdownTimer)
            m_countdownTimer->stop();
        ++sensorReferences;
        SaveSensorReference();
    }
    UpdateChangesCdControlControlReady(OwnReady(), m_controlIndex);
}

int EngineHarness::valueHook(const QString &name, const QVariant &value)
{
    JorvVArray values;
    values.append(value);
    return publish(name, values, 0, 0, 0);
}

int EngineHarness::publish(const QString &name, const JorvVArray &values, int index, int count,
                           int tagIndex)
{
    // A count below 1 means all values; a larger count is clipped to the values given.
    const int n = count < 1 ? values.size() : std::min(count, int(values.size()));
    JorvVArray &stored = m_tags[name];
    JorvVArray window;
    // Copies the part of the tag that the new values would cover. It is shorter where the tag does
    // not reach that far: with four stored elements, tagIndex 3 and n = 2, only element 3 is
    // taken. A negative tagIndex gives an empty window.
    for (int k = tagIndex; k >= 0 && k < stored.size() && k < tagIndex + n; ++k)
        window.append(stored.at(k));

    struct Run { JorvVArray values; int index; };
    QVector<Run> runs;
    // The callback only collects the changed runs and reports each as fully sent. Storing and
    // loop-backs wait until the comparison is finished.
    const int sent = jvl::SendChangedValues(values, tagIndex, n, window, jvl::ChangedWindow,
                                            [&](JorvVArray &run, int runIndex) {
                                                runs.append({run, runIndex});
                                                return int(run.size());
                                            });
    for (const Run &run : runs) {
        // The tag grows to fit the run and never shrinks.
        if (stored.size() < run.index + run.values.size())
            stored.resize(run.index + run.values.size());
        for (int k = 0; k < run.values.size(); ++k)
            stored[run.index + k] = run.values.at(k);
    }

    // Recorded before the handlers run, so a call stands ahead of the calls it causes. index is
    // the caller's argument, which may differ from the tagIndex used for storing.
    HookCall call;
    call.name = name;
    call.values = values;
    call.index = index;
    call.count = count;
    call.sent = sent;
    calls << call;

    const auto handler = m_loopBacks.constFind(name);
    if (handler != m_loopBacks.constEnd()) {
        const Handler h = handler.value();  // a nested call may change the table
        // All runs are already stored here, so a nested publication of the same hook is compared
        // with the new values. The reference stored is not used from here on, because nested calls
        // may add entries to m_tags.
        for (const Run &run : runs)
            h(run.values, run.index);
    }
    return sent;
}

} // namespace test
} // namespace cdcontrol
