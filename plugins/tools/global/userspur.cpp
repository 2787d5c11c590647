/*
 * Publishes a set of test tags and keeps them changing. The constructor publishes the common tags,
 * reads OpcTestOn back and from it creates the tags of exactly one of two modes, each driven by
 * its own timer. In either mode a timeout advances a counter, computes every array from that
 * counter and updates the tags. Values handed to publish() travel both ways: what the variable
 * holds after the call decides the mode, the period, the array count and where the counters
 * resume. A timer is started only after the tags its slot uses exist, and is stopped before they
 * are deleted.
 */
#include "userspur.h"

#include "adsclientpublication.h"
#include "globallogging.h"
#include "globalp.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvcore/tags/staticsubscription.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/sqlpublication3.h>

#include <QtCore/QDateTime>

#include <algorithm>

namespace jvl {

using vtype3::DBS_Exchange;
using vtype3::SQLPublication3;

namespace {

const int TickPeriodMs = 200;
const char *const Updater = "publisher";
const char *const SubscriberText = "GlobalP";
const int ControlStatusBit = 1 << 13;

// Pads the number to four digits, so 7 gives "OpcWriteArray.0007" and MaximumArraySize, 1000,
// still fits the width. The instance prefix is not part of the result.
QString writeArrayName(int k)
{
    return QStringLiteral("OpcWriteArray.%1").arg(k, 4, 10, QLatin1Char('0'));
}

} // namespace

// The prefix carries its own dot, so tag names are joined to it directly, and an empty instance id
// gives names without a leading dot. m_plugin has to be set before the body runs, because
// publish() takes the database thread from it.
UserSpur::UserSpur(QString instanceId, GlobalP *plugin)
    : m_plugin(plugin)
    , m_prefix(instanceId.isEmpty() ? QString() : instanceId + QLatin1Char('.'))
    , m_random(quint32(QDateTime::currentSecsSinceEpoch()))
{
    qCDebug(lcGlobal()).noquote() << "start constructing object thread..";
    // 480 values fill the 16 x 30 shape given below; a change to one of these numbers needs the
    // other changed too.
    JorvVArray counted(480);
    for (int i = 0; i < counted.size(); ++i)
        counted[i] = i;
    m_pub480 = publish(QStringLiteral("Pub480Test"), m_prefix + QStringLiteral("Pub480Test"),
                       UserDataProperty(QStringLiteral("/"), 16, 30, 0, false), counted, true, true, 1, 1);

    qCDebug(lcGlobal()).noquote() << "creating publication:" << "AdsClientPublication";
    m_typedTag = new AdsClientPublication(m_plugin, m_prefix + QStringLiteral("AdsClientPublication"), 55, 56, 57, 0,
                                          1, QStringLiteral("type"), QStringLiteral("comment"));
    qCDebug(lcGlobal()).noquote() << "AdsClientPublication created";

    JorvVArray on{false};
    m_opcTestOn = publish(QStringLiteral("OpcTestOn"), m_prefix + QStringLiteral("OpcTestOn"),
                          UserDataProperty(QStringLiteral("OPC Tester from Global - ON/OFF"), 1, 1, QVariant::Bool, true),
                          on, true, true, 1, 1);
    // The variable is read again after publishing, since the stored state may have replaced the
    // false it started with. An empty array counts as off. The mode is chosen once, here: nothing
    // in this class follows later changes of OpcTestOn.
    m_opcTester = on.isEmpty() ? false : on.at(0).toBool();
    if (m_opcTester)
        createOpcTester();
    else
        createTagTestTags();
    qCDebug(lcGlobal()).noquote() << "finished constructing object thread..";
}

UserSpur::~UserSpur()
{
    // Both timers stop first, so that no timeout can reach a tag that is already deleted. The tags
    // of the mode that was not chosen are still null, and deleting null does nothing.
    m_tickTimer.stop();
    m_opcTimer.stop();
    for (SQLPublication3 *&tag : m_fatHorse)
        delete tag;
    delete m_opcTestOn;
    delete m_cycleTimeTag;
    delete m_arraySizeTag;
    delete m_heartbeatTag;
    delete m_pub480;
    delete m_prettyHorse;
    delete m_stupidHorse;
    delete m_badHorse;
    delete m_colRowHorse;
    delete m_typedTag;
    for (BridgePublication *tag : m_writeArrays)
        delete tag;
    // Heartbeat goes before Watchdog, because its updates are forwarded to m_watchdog, which is
    // not set to null when deleted.
    delete m_heartbeatIn;
    delete m_watchdog;
    delete m_controlStatus;
    delete m_feedbacks;
    delete m_setpoints;
}

// The caller owns the returned tag and has to delete it. The array is taken by reference and may
// come back changed, so pass a copy if the original is needed again. An empty logName leaves out
// the log line. The two action numbers are cast to the DBS_Exchange enums unchecked, so they must
// be values of those enums.
SQLPublication3 *UserSpur::publish(const QString &logName, const QString &name, const UserDataProperty &property,
                                   JorvVArray &values, bool autoUpdate, bool autoTrack, int propertyAction,
                                   int valueAction)
{
    if (!logName.isEmpty())
        qCDebug(lcGlobal()).noquote() << "creating publication:" << logName;
    auto *tag = new SQLPublication3(m_plugin, m_plugin->GetDatabaseThread());
    tag->SQLPublish(name, property, values, autoUpdate, autoTrack, QString(),
                    DBS_Exchange::PropertyAction(propertyAction), DBS_Exchange::ValueAction(valueAction));
    return tag;
}

// Tick 3 and n = 2 give 321 and 322. The part below the tick runs from 11 (n = 1) to 99 (n = 9),
// so it never reaches the next hundred and each value shows its tick, its tag and its element.
JorvVArray UserSpur::fatHorseValues(int n) const
{
    JorvVArray values(n);
    for (int j = 0; j < n; ++j)
        values[j] = double(m_tick * 100 + n * 10 + j + 1);
    return values;
}

void UserSpur::createTagTestTags()
{
    // The records of this mode are made from OpcTestOn's.
    UserDataProperty property(QStringLiteral("OPC Tester from Global - ON/OFF"), 1, 1, QVariant::Bool, true);
    // Works on a copy, so the shared property keeps its 1 x 1 shape and each tag differs from it
    // only in columns and rows.
    auto shaped = [&property](int columns, int rows) {
        UserDataProperty p = property;
        p.columns = columns;
        p.rows = rows;
        return p;
    };
    JorvVArray text{QStringLiteral("Daaa")};
    m_stupidHorse = publish(QStringLiteral("Stupid.Horse"), m_prefix + QStringLiteral("Stupid.Horse"), shaped(1, 1), text,
                            true, true, 1, 1);

    // Published once in one shape and again in another: the record follows the change.
    JorvVArray doubles(100);
    std::fill(doubles.begin(), doubles.end(), QVariant(3.54));
    // The first publication gets a copy, because publishing may change the array it is given; the
    // second then still starts from 3.54 throughout. Both shapes hold 100 values, 2 x 50 and 20 x
    // 5.
    JorvVArray first = doubles;
    // Deleted at once, so that the first publication is gone before the same name is published
    // again.
    delete publish(QStringLiteral("SubColRowTestHorse"), m_prefix + QStringLiteral("ColRowTest.Horse"), shaped(2, 50),
                   first, true, false, 2, 3);
    m_colRowHorse = publish(QString(), m_prefix + QStringLiteral("ColRowTest.Horse"), shaped(20, 5), doubles, true,
                            false, 2, 3);

    JorvVArray pretty{QStringLiteral("Hey Baby Do you want to dance"),
                      QStringLiteral("I am pretty Smart, but you can teach me in my SQL table")};
    m_prettyHorse = publish(QStringLiteral("Pretty.Horse"), m_prefix + QStringLiteral("Pretty.Horse"), shaped(2, 5),
                            pretty, true, false, 1, 1);
    JorvVArray bad{QStringLiteral("Let's Boogie Down Tonight"),
                   QStringLiteral("SlimLine Publications do not need SQL, they can make their own mind up..")};
    m_badHorse = publish(QStringLiteral("Bad.Horse"), m_prefix + QStringLiteral("Bad.Horse"), shaped(1, 2), bad, true,
                         false, 1, 1);

    // n is both the number in the name and the number of values, while the slot in m_fatHorse is n
    // - 1. The tick is still 0 here, so Fat.Horse.3 starts with 31, 32, 33.
    for (int n = 1; n <= 9; ++n) {
        const QString name = QStringLiteral("Fat.Horse.%1").arg(n);
        JorvVArray values = fatHorseValues(n);
        m_fatHorse[n - 1] = publish(name, m_prefix + name, shaped(n, 1), values, false, false, 2, 1);
    }
    connect(&m_tickTimer, &QTimer::timeout, this, &UserSpur::FatHorseTimeout);
    m_tickTimer.start(ScaledInterval(TickPeriodMs));
}

void UserSpur::FatHorseTimeout()
{
    // The tick advances before the values are computed, so the first timeout publishes tick 1 (111
    // for Fat.Horse.1) and not the starting values again. All nine tags of one timeout share the
    // same tick.
    ++m_tick;
    for (int n = 1; n <= 9; ++n) {
        if (SQLPublication3 *tag = m_fatHorse[n - 1]) {
            JorvVArray values = fatHorseValues(n);
            tag->Update(values, 0, QVariant(QString::fromLatin1(Updater)));
        }
    }
}

// With generation 3, size 100 and k = 2 the values are 600 and 601. One generation adds k x size,
// which is at least k, so the ranges of successive generations do not overlap. Element 0 of array
// 1 is generation x size, the form createOpcTester divides to get the generation back.
JorvVArray UserSpur::writeArrayValues(int k) const
{
    JorvVArray values(k);
    for (int j = 0; j < k; ++j)
        values[j] = m_generation * k * m_arraySize + j;
    return values;
}

// The order matters: the array size has to be settled before the write arrays are computed from
// it, and the timer starts last.
void UserSpur::createOpcTester()
{
    JorvVArray cycle{m_cycleTime};
    m_cycleTimeTag = publish(QStringLiteral("OPC.CycleTime"), m_prefix + QStringLiteral("Opc.CycleTime"),
                             UserDataProperty(QStringLiteral("OPC Tester from Global - Cycle Time"), 1, 1, QVariant::Int,
                                              true),
                             cycle, true, true, 1, 1);
    // Stays false when the array comes back empty, so that case also takes the warning branch and
    // keeps the default period.
    bool ok = false;
    const int storedCycle = cycle.isEmpty() ? 0 : cycle.at(0).toInt(&ok);
    // A period of 0 or less would tick without pause.
    if (ok && storedCycle > 0) {
        m_cycleTime = storedCycle;
    } else {
        qCWarning(lcGlobal()).noquote() << QStringLiteral("%1Opc.CycleTime '%2' is no period in ms, using %3")
                                               .arg(m_prefix, LogSafeText(cycle.value(0).toString()))
                                               .arg(DefaultCycleTimeMs);
    }

    JorvVArray size{m_arraySize};
    m_arraySizeTag = publish(QStringLiteral("OPC.ArraySize"), m_prefix + QStringLiteral("Opc.ArraySize"),
                             UserDataProperty(QStringLiteral("OPC Tester from Global - Array Size"), 1, 1, QVariant::Int,
                                              true),
                             size, true, true, 1, 1);
    // Text that is no number gives 0, and 0 or less means no write arrays. Only the member is
    // capped below; the tag itself is not written.
    m_arraySize = size.isEmpty() ? 0 : size.at(0).toInt();
    if (m_arraySize > MaximumArraySize) {
        qCWarning(lcGlobal()).noquote() << QStringLiteral("%1Opc.ArraySize %2 is more than %3 write arrays, using %3")
                                               .arg(m_prefix).arg(m_arraySize).arg(MaximumArraySize);
        m_arraySize = MaximumArraySize;
    }

    qCDebug(lcGlobal()).noquote() << "creating publication:" << "OPC.Heartbeat";
    JorvVArray heartbeat{m_heartbeat};
    m_heartbeatTag = new BridgePublication(m_plugin, m_plugin->GetDatabaseThread(), m_prefix + QStringLiteral("OPC.Heartbeat"),
                                           UserDataProperty(tr("OPC test heartbeat bridge publication"), 1, 1,
                                                            QVariant::Int, true),
                                           heartbeat, true, true, m_prefix, DBS_Exchange::PropertyKeep,
                                           DBS_Exchange::ValueKeep);
    // The count resumes from the stored value. For an empty array ok still holds the result for
    // the cycle time, but either way the heartbeat stays at 0.
    const int storedHeartbeat = heartbeat.isEmpty() ? 0 : heartbeat.at(0).toInt(&ok);
    if (ok)
        m_heartbeat = storedHeartbeat;

    auto subscribe = [this](Subscription *subscription) {
        subscription->Subscribe(QString::fromLatin1(SubscriberText));
        return subscription;
    };
    m_heartbeatIn = new Subscription(m_plugin, m_prefix + QStringLiteral("Heartbeat"), 0, 1);
    // Connected before subscribing, so that an update arriving during Subscribe is not missed.
    connect(m_heartbeatIn, &Subscription::UserUpdateSignal, this,
            [this](const JorvVArray &values, int index, const QVariant &source) {
                OpcHeartbeatUserUpdateSlot(values, index, source);
            });
    subscribe(m_heartbeatIn);
    m_watchdog = subscribe(new Subscription(m_plugin, m_prefix + QStringLiteral("Watchdog"), 0, 1));
    m_controlStatus = subscribe(new Subscription(m_plugin, m_prefix + QStringLiteral("ControlStatus"), 0, 3));
    // Assigned apart from the subscribe call, because the lambda returns a plain Subscription
    // pointer and OpcTestTimeout needs Count and Fetch of the static one.
    m_feedbacks = new StaticSubscription(m_plugin, m_prefix + QStringLiteral("Feedbacks"), 0, 0);
    subscribe(m_feedbacks);
    m_setpoints = subscribe(new Subscription(m_plugin, m_prefix + QStringLiteral("Setpoints"), 0, 0));

    // qMax keeps a negative size away from resize. QVarLengthArray leaves new pointers
    // uninitialised, hence the fill with null.
    m_writeArrays.resize(qMax(0, m_arraySize));
    std::fill(m_writeArrays.begin(), m_writeArrays.end(), nullptr);
    for (int k = 1; k <= m_arraySize; ++k) {
        const QString name = writeArrayName(k);
        qCDebug(lcGlobal()).noquote() << "creating publication:" << name;
        // Array 1 must come first: its element 0 gives the generation, for example 700 / 100 = 7,
        // and the arrays after it are then computed with that number. Inside the loop the size is
        // at least 1, so the division is always defined.
        JorvVArray values = writeArrayValues(k);
        m_writeArrays[k - 1] = new BridgePublication(
            m_plugin, m_plugin->GetDatabaseThread(), name,
            UserDataProperty(QStringLiteral("description: ") + name, 1, k, QVariant::Int, true), values, true, true,
            m_prefix, DBS_Exchange::PropertyKeepRenewValues, DBS_Exchange::ValueKeep);
        // The generation goes on from the one stored last.
        if (k == 1)
            m_generation = values.isEmpty() ? 0 : values.at(0).toInt() / m_arraySize;
    }
    if (m_arraySize < 1)
        m_generation = 0;

    connect(&m_opcTimer, &QTimer::timeout, this, &UserSpur::OpcTestTimeout);
    m_opcTimer.start(ScaledInterval(m_cycleTime));
}

// Needs createOpcTester to have run, as m_controlStatus is used without a null check.
void UserSpur::OpcTestTimeout()
{
    if (m_heartbeatTag) {
        ++m_heartbeat;
        QVariant held;
        // Writes only when the tag could be read and holds something other than the new count. The
        // count advances even when the read fails, so the next successful write skips numbers.
        if (m_heartbeatTag->RequestData(held, 0) == 1 && held != QVariant(m_heartbeat))
            m_heartbeatTag->Update(QVariant(m_heartbeat), 0, QVariant(m_plugin->GetLocalPluginName()));
    }

    // Gives either 0 or 8192.
    const int status = (m_random.next() % 2) * ControlStatusBit;
    JorvVArray control{status, 0, 0};
    m_controlStatus->RequestUpdate(control, 0);

    if (status == 0 && m_feedbacks) {
        const int n = m_feedbacks->Count();
        JorvVArray feedbacks;
        // Only a complete read is changed and written back; an empty or short one leaves Feedbacks
        // alone for this cycle.
        if (n > 0 && m_feedbacks->Fetch(0, n, feedbacks) == n && feedbacks.size() == n) {
            for (QVariant &value : feedbacks) {
                bool ok = false;
                const int v = value.toInt(&ok);
                const int r = m_random.next() % 11;
                // The draw of 0 to 10 less 5 gives the jitter: 98 with a draw of 10 becomes 103
                // and is held at 100, 2 with a draw of 0 becomes -3 and is held at 0. An element
                // that is no number is written back unchanged.
                if (ok)
                    value = double(std::max(0, std::min(100, v + r - 5)));
            }
            m_feedbacks->RequestUpdate(feedbacks, 0);
        }
    }

    // Raised before the values are computed, since the current generation was already used for the
    // last ones. The loop runs over the array's own size, so a negative m_arraySize does no harm.
    ++m_generation;
    for (int k = 1; k <= m_writeArrays.size(); ++k) {
        if (BridgePublication *tag = m_writeArrays.at(k - 1)) {
            JorvVArray values = writeArrayValues(k);
            tag->Update(values, 0, QVariant(QString::fromLatin1(Updater)));
        }
    }
}

void UserSpur::UpdateOpcWriteArray(PLUGINID, JORVID, JorvVArray, int, int, QVariant)
{
}

void UserSpur::OpcHeartbeatUserUpdateSlot(JorvVArray varray, int, QVariant)
{
    // Heartbeat is subscribed before Watchdog is created, so an update can arrive while this is
    // still null; it is then dropped.
    if (m_watchdog)
        m_watchdog->RequestUpdate(varray, 0);
}

} // namespace jvl
