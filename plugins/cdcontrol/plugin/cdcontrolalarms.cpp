/*
 * Creates the two alarm tags from one table and keeps the history as a list that shifts by one
 * with each entry. CreateTags has to run first, as AddLogEntry does nothing without the history
 * tag, and ShutDown ends the cycle by deleting what CreateTags made. The tags' write checks point
 * back to this object, so ShutDown must come before its destruction.
 */
#include "cdcontrolalarms.h"

#include "tagtypes.h"

#include <arraypublication.h>
#include <cdcontrollogging.h>

#include <jorvlib/bridgepublication.h>

#include <jorvcore/base/logtext.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDebug>

namespace cdcontrol {

namespace {

constexpr int kEntries = 480;

const TagSpec kAlarmTags[] = {
    TagSpec(".Alarms.Actual", TagKind::Volatile, QMetaType::QString, QString(),
            QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                              "CD control actual data: Jorv CD control actual alarms, being displayed in the CD operation GUI"))
        .columns(kEntries),
    TagSpec(".Alarms.History", TagKind::StoredResizable, QMetaType::QString, QString(),
            QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                              "CD control setup data: Jorv CD control alarms history, being displayed in the CD operation GUI"))
        .columns(kEntries),
};

} // namespace

CdControlAlarms::CdControlAlarms() = default;

CdControlAlarms::~CdControlAlarms() = default;

// This and the next four are fallbacks for the instance to override. CreateTags depends on the
// overrides, so it cannot be called from this class's constructor, where virtual calls still end
// here.
jvl::PluginInterface *CdControlAlarms::Plugin() const
{
    return nullptr;
}

jvl::vtype3::JorvDBThread3 *CdControlAlarms::DatabaseThread() const
{
    return nullptr;
}

QString CdControlAlarms::InstanceName() const
{
    return QString();
}

int CdControlAlarms::VerboseLevel() const
{
    return 0;
}

const char *CdControlAlarms::LogPrefix() const
{
    return nullptr;
}

void CdControlAlarms::CreateTags()
{
    const jvl::TagOwner owner{Plugin(), DatabaseThread(), InstanceName()};
    jvl::BridgePublication **targets[] = {&m_actual, &m_history};
    for (int i = 0; i < 2; ++i) {
        const TagSpec &spec = kAlarmTags[i];
        JorvVArray values;
        *targets[i] = jvl::CreateTag(owner, spec,
                                     QCoreApplication::translate("cdcontrol::CdControl", spec.description),
                                     kEntries, 1, spec.initial, values);
        // A tag that could not be made stays null and is skipped; the other one is still created.
        if (!*targets[i])
            continue;
        m_ownTags.append(*targets[i]);
        // Nobody else has an entry to make or clear: a written entry could
        // only be forged, and would replace a real one in the stored history.
        (*targets[i])->setWriteCheck([this](jvl::BridgePublication &tag, const JorvVArray &values, int index) {
            // Counted atomically because several writers' threads can be refused at once. The
            // count also decides which repeats are logged, so a persistent writer does not flood
            // the log.
            const quint64 refused = ++m_writesRefused;
            if (jvl::LogThisRepeat(refused))
                qCWarning(lcCdControl).noquote()
                    << LogPrefix()
                    << QStringLiteral("*** write of %1 values at %2 to %3 refused: alarm entries come "
                                      "from this control only (%4 refused so far) ***")
                           .arg(values.size())
                           .arg(index)
                           .arg(tag.getName())
                           .arg(refused);
            return false;
        });
    }
    AddLogEntry(QStringLiteral("^^^ starting up alarms & logging ^^^"));
}

void CdControlAlarms::AddLogEntry(const QString &text)
{
    if (!m_history)
        return;
    JorvVArray entries;
    const int n = m_history->getCount();
    // Leaves out the oldest entry: of 480 entries the newest 479 are read, and the new one in
    // front makes 480 again.
    if (n > 1)
        m_history->RequestData(entries, 0, n - 1);
    const QString line = QCoreApplication::translate("cdcontrol::CdControl", "LOG:    ") + text;
    if (VerboseLevel() > 0)
        qCDebug(lcCdControl).noquote() << LogPrefix() << line;
    const QString entry =
        QDateTime::currentDateTime().toString(Qt::ISODate) + QStringLiteral("  ") + line;
    entries.prepend(QVariant(entry));
    jvl::UpdateChangedValues(m_history, entries, 0, 0);
}

void CdControlAlarms::ShutDown()
{
    // Needs the history tag, so it comes before the deletion. With the pointers null afterwards, a
    // late AddLogEntry returns at once and a second ShutDown deletes nothing.
    AddLogEntry(QStringLiteral("^^^ shutting down alarms & logging ^^^"));
    qDeleteAll(m_ownTags);
    m_ownTags.clear();
    m_actual = nullptr;
    m_history = nullptr;
}

} // namespace cdcontrol
