/*
 * Follows the tags of several control loops through a peer plug-in and prints a line of figures
 * for each at a fixed period. The constructor loads the plug-in, subscribes to the tags and starts
 * the timer. From then on data takes two paths: updates of the scanner statistics raise a loop's
 * scan counter, while the other figures are requested anew at each print. The helpers at the top
 * turn these values into text, with "-" where there is nothing to show.
 */
#include "demowatch.h"
#include "demotags.h"

#include <jorvcore/base/timescale.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/tags/subscription.h>

#include <cmath>
#include <cstdio>

namespace jvl {
namespace demo {

namespace {

const char *const kScannerProfileStats = ".Scanner.Profile.Stats";
const char *const kLinkStatus = ".Actuator.Link.Status";
const char *const kHeartBeat = ".CdControl.HeartBeat";

// Items that are no number, NaN or infinite are left out: 1.5, NaN and 3 give "1.50..3.00".
QString Range(const JorvVArray &values)
{
    double lo = 0, hi = 0;
    bool any = false;
    for (const QVariant &v : values) {
        bool ok = false;
        const double x = v.toDouble(&ok);
        if (!ok || !std::isfinite(x))
            continue;
        // The first usable number sets both ends; otherwise the initial 0 would count, and 3 and 5
        // would show as "0.00..5.00".
        lo = any ? qMin(lo, x) : x;
        hi = any ? qMax(hi, x) : x;
        any = true;
    }
    return any ? QStringLiteral("%1..%2").arg(lo, 0, 'f', 2).arg(hi, 0, 'f', 2) : QStringLiteral("-");
}

// The link status as the operator's forms colour it: 0 red = bad, 1 yellow = so-so, 2 green = OK.
QString LinkStatus(const JorvVArray &values)
{
    if (values.isEmpty() || !values[0].isValid())
        return QStringLiteral("-");
    switch (values[0].toInt()) {
    case 0:
        return QStringLiteral("red");
    case 1:
        return QStringLiteral("yellow");
    case 2:
        return QStringLiteral("green");
    }
    // A status outside 0 to 2 is shown as it came.
    return values[0].toString();
}

// Only the upper end is checked, so index must be 0 or more.
QString Element(const JorvVArray &values, int index, int decimals)
{
    if (index >= values.size() || !values[index].isValid())
        return QStringLiteral("-");
    return QString::number(values[index].toDouble(), 'f', decimals);
}

} // namespace

DemoWatch::DemoWatch(const QString &destination, const QStringList &instances, double periodSeconds,
                     QObject *parent)
    : QObject(parent)
{
    m_peer = std::make_unique<PluginLoader>(QStringLiteral("DemoWatch"), QStringLiteral("jorv3multipeer"),
                                            QStringList{QStringLiteral("DEST=") + destination});
    m_peer->LoadRun();
    // A failed load is only reported; the constructor goes on and the timer still runs.
    if (!m_peer->pluginInterface())
        std::fprintf(stderr, "demo: *** peer plug-in not loaded: %s ***\n", qPrintable(m_peer->errorString()));

    m_loops.reserve(instances.size());
    for (const QString &instance : instances) {
        m_loops.push_back(Loop{instance});
        const int loop = int(m_loops.size()) - 1;
        for (const char *suffix : {kMappedProfileStats, kSetpoints, kFeedbacks, kLinkStatus, kHeartBeat})
            watch(instance + QString::fromLatin1(suffix));
        // Must stay the last watch of the round: the connection below takes the newest
        // subscription through back(). Its handler keeps the loop's index, which stays valid
        // however m_loops stores its entries.
        watch(instance + QString::fromLatin1(kScannerProfileStats));
        // Every accepted scan publishes the scanner profile's statistics once; the value a
        // new subscription starts with (status 1) and the publisher going away (-1) are no
        // scans.
        connect(m_subscriptions.back().get(), &SubscriberAbstract::UserUpdateWithNameSignal, this,
                [this, loop](const QString &, const JorvVArray &, int, int publisherStatus, const QVariant &) {
                    if (publisherStatus == 0)
                        ++m_loops[loop].scans;
                });
    }

    connect(&m_timer, &QTimer::timeout, this, &DemoWatch::print);
    // Rounded to whole milliseconds before scaling, so 2.5 s goes in as 2500. The first line
    // appears after one period, not at once.
    m_timer.start(ScaledInterval(int(std::lround(periodSeconds * 1000))));
}

DemoWatch::~DemoWatch()
{
    // Subscriptions go before the plug-in they were made under is unloaded, and while m_loops,
    // which their handlers use, still exists.
    m_subscriptions.clear();
    if (m_peer)
        m_peer->Unload();
}

void DemoWatch::watch(const QString &tag)
{
    auto subscription = std::make_unique<Subscription>(nullptr, tag);
    subscription->Subscribe(QStringLiteral("demo watch"));
    m_subscriptions.push_back(std::move(subscription));
}

JorvVArray DemoWatch::values(const Loop &loop, const char *suffix) const
{
    JorvVArray values;
    // The list starts empty, so a tag that delivers nothing is shown as "-".
    PropagateCloudInstance()->RequestData(values, loop.instance + QString::fromLatin1(suffix), 0, 0);
    return values;
}

// The index is not checked and must name an existing loop.
QString DemoWatch::figures(int index) const
{
    const Loop &loop = m_loops[size_t(index)];
    // The arg calls fill %1 to %6 in turn, so their order must follow the text.
    return QStringLiteral("scans %1, mapped profile 2-sigma %2, setpoints %3, feedbacks %4, actuator link %5, "
                          "heartbeat %6")
        .arg(loop.scans)
        .arg(Element(values(loop, kMappedProfileStats), kStatistics2Sigma, 3))
        .arg(Range(values(loop, kSetpoints)))
        .arg(Range(values(loop, kFeedbacks)))
        .arg(LinkStatus(values(loop, kLinkStatus)))
        .arg(Element(values(loop, kHeartBeat), 0, 0));
}

void DemoWatch::print()
{
    // A single loop is printed without its instance name; with no instances nothing is printed.
    if (m_loops.size() == 1) {
        std::printf("demo: %s\n", qPrintable(figures(0)));
    } else {
        for (size_t i = 0; i < m_loops.size(); ++i)
            std::printf("demo: %s: %s\n", qPrintable(m_loops[i].instance), qPrintable(figures(int(i))));
    }
    std::fflush(stdout);
}

} // namespace demo
} // namespace jvl
