/*
 * Creates the COM group from four setting tags and moves item values from it to the item
 * publications. The constructor reads the settings and asks the server for the group; StartRefresh
 * then picks the route, either the subscription, which calls AsyncDataChanged, or a timer that
 * calls SyncRefresh on the item publisher. StartRefresh and StopRefresh both choose by m_delivery,
 * so a failed subscription also changes how the group is stopped. The server object is used for
 * logging and tag deletion right through the destructor, so it must outlive the group.
 */
#include "opcgroup.h"

#include "opcdaclientlogging.h"
#include "opcpublication.h"
#include "opcserver.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>

#include <QtCore/QDebug>
#include <QtCore/QMutexLocker>

namespace opcdaclient {

namespace {
const char kPublisher[] = "publisher";

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

// StartRefresh sets the text and level before it starts the refresh; the transaction itself is not
// read.
void VOpcTransaction::TransactionComplete(COPCTransaction *)
{
    if (verboseLevel >= 2)
        qCDebug(lcOpcDaClient).noquote() << text;
}

VOpcGroup::VOpcGroup(jvl::PluginInterface *plugin, jvl::vtype3::JorvDBThread3 *database,
                     VOpcServer *server, int connectCounter, QObject *parent)
    : QObject(parent), m_server(server)
{
    m_timer.setSingleShot(false);
    const QString instance = server->InstanceName();

    // Each setting's array goes in holding the default and is read after the call, so the value
    // used is whatever CreateOpcTag leaves in it.
    JorvVArray name{QStringLiteral("JorvGroup_") + instance};
    m_groupName = CreateOpcTag(plugin, database, instance, ".OpcGroupName", true,
                               tr("Jorv OPC client plugin: group name of the client's group"), name);
    // The counter sets the groups of successive connects apart: instance L1 at counter 3 gives
    // JorvGroup_L1_3 by default.
    const QString groupName = OpcGroupName(name.value(0).toString(), connectCounter);
    Log(1, QStringLiteral("OPC group name: %1").arg(jvl::LogSafeText(groupName)));

    JorvVArray rate{QVariant(1000u)};
    m_rate = CreateOpcTag(plugin, database, instance, ".OpcRefreshRate", true,
                          tr("Jorv OPC client plugin: group refresh rate, default 1000 ms"), rate);
    bool converts = false;
    // Text such as "fast" or "-5" does not convert; m_group then stays null and StartRefresh
    // returns false.
    const unsigned int requested = rate.value(0).toString().toUInt(&converts);
    if (converts && server->Server()) {
        DWORD revised = 0;
        m_group = server->Server()->CreateGroup(groupName, true, requested, &revised, 0.0f);
        // A server that writes no revised rate leaves the default in force.
        m_refreshRate = OpcRevisedRate(revised);
        // The tag is made to show the rate in force: if 50 was requested and 100 came back, 100 is
        // written to it.
        if (requested != m_refreshRate && m_rate) {
            JorvVArray inForce{QVariant(m_refreshRate)};
            m_rate->Update(inForce, 0, QString::fromLatin1(kPublisher));
        }
    } else if (!converts) {
        Log(1, QStringLiteral("OPC group refresh rate is not an unsigned number: %1")
                   .arg(jvl::LogSafeText(rate.value(0).toString())));
    }
    Log(1, QStringLiteral("OPC group refresh rate [ms]: %1").arg(m_refreshRate));

    JorvVArray asynch{true};
    m_enableAsynch = CreateOpcTag(plugin, database, instance, ".OpcEnableAsynch", true,
                                  tr("Jorv OPC client plugin: enable asynchronous operation"), asynch);
    m_delivery = OpcDelivery(asynch.value(0).toBool());
    Log(1, QStringLiteral("OPC enable asynchronous operation: %1").arg(boolText(m_delivery.asynchronous())));

    JorvVArray ignore{false};
    m_ignoreRefreshTag = CreateOpcTag(plugin, database, instance, ".OpcIgnoreRefresh", true,
                                      tr("Jorv OPC client plugin: ignore read refresh after write"), ignore);
    m_ignoreRefresh = ignore.value(0).toBool();
    Log(1, QStringLiteral("OPC ignore read refresh after write: %1").arg(boolText(m_ignoreRefresh)));

    connect(&m_timer, &QTimer::timeout, this, &VOpcGroup::OpcRefreshTriggered);
}

VOpcGroup::~VOpcGroup()
{
    // The timer goes first, so that no tick reaches the item publisher while the group is taken
    // apart.
    m_timer.stop();
    disconnect(&m_timer, nullptr, this, nullptr);
    DeleteOpcTag(*m_server, m_groupName, "deleting OPC group name SQL publication..");
    DeleteOpcTag(*m_server, m_rate, "deleting OPC refresh rate SQL publication..");
    DeleteOpcTag(*m_server, m_enableAsynch, "deleting OPC enable asynch SQL publication..");
    DeleteOpcTag(*m_server, m_ignoreRefreshTag, "deleting OPC ignore refresh SQL publication..");
    delete m_refresh;   // a late completion finds no transaction and is ignored
    m_refresh = nullptr;
    if (m_group) {
        Log(1, QStringLiteral("deleting COM OPC group.."));
        delete m_group;
        m_group = nullptr;
    }
}

void VOpcGroup::Log(int level, const QString &text) const
{
    m_server->Log(level, text);
}

// A failed subscription falls through to the timer. A subscription that stands while its refresh
// cannot start returns false instead, with m_delivery still asynchronous, so StopRefresh can still
// end it. With synchronous delivery and null items no timer runs, yet the result is true.
bool VOpcGroup::StartRefresh(IOpcSyncRefresh *items)
{
    if (!m_group)
        return false;
    if (m_delivery.asynchronous()) {
        if (!m_group->StartAsyncUpdates(this)) {
            Log(1, QStringLiteral("FAILED to enable OPC asynch operation.."));
            // This has to happen before the fall-through: StopRefresh tests the same object and
            // must take the timer branch later.
            m_delivery.adviseFailed();
        } else {
            m_refreshCompletion.text = QString::fromLatin1(m_server->LogPrefix())
                                       + QStringLiteral(" ******* refresh group completion");
            m_refreshCompletion.verboseLevel = m_server->VerboseLevel();
            // Frees the transaction of an earlier start, since m_refresh holds just one.
            delete m_refresh;
            m_refresh = m_group->RefreshAsync(OPC_DS_DEVICE, &m_refreshCompletion);
            if (!m_refresh) {
                Log(1, QStringLiteral("FAILED to start OPC asynch group refresh.."));
                return false;
            }
            return true;
        }
    }
    if (items) {
        Log(1, QStringLiteral("starting synchronous timer with refresh rate: %1").arg(m_refreshRate));
        m_items = items;
        // The rate is unsigned but the interval is an int: 3000000000 would turn negative, so it
        // is capped at 2147483647 first.
        m_timer.start(jvl::ScaledInterval(int(qMin(m_refreshRate, 0x7fffffffu))));
    }
    return true;
}

bool VOpcGroup::StopRefresh()
{
    if (m_delivery.asynchronous()) {
        if (!m_group)
            return false;
        // Only an unfinished refresh is cancelled, and a failed cancel is logged without keeping
        // the subscription from being ended.
        if (m_refresh && !m_refresh->completed && !m_group->CancelTransaction(m_refresh))
            Log(1, QStringLiteral("FAILED to cancel OPC asynch group refresh.."));
        if (!m_group->StopAsyncUpdates()) {
            Log(1, QStringLiteral("FAILED to disable OPC asynch operation.."));
            return false;
        }
        return true;
    }
    Log(1, QStringLiteral("stopping and deleting OPC refresh timer.."));
    m_timer.stop();
    // The publisher is not owned, so the pointer is dropped; OpcRefreshTriggered does nothing
    // while it is null.
    m_items = nullptr;
    return true;
}

void VOpcGroup::OpcRefreshTriggered()
{
    // The result is not used: a failed read ends that pass, and the next tick tries again.
    if (m_items)
        m_items->SyncRefresh();
}

void VOpcGroup::AsyncDataChanged(COPCGroup *group, OPCItemDataMap *data)
{
    // Held for the whole batch, so the publications are updated under the plug-in lock.
    QMutexLocker lock(&PluginLock());
    Log(2, QStringLiteral("item(s) changed, OPC group: %1").arg(jvl::LogSafeText(group ? group->name() : QString())));
    if (!data)
        return;
    const QVariant server(m_server->SelectedServerName());
    for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
        COPCItem *item = it.key();
        const OPCItemData *value = it.value();
        if (!item || !value)
            continue;
        Log(3, QStringLiteral("asynchronous read ----> '%1'").arg(jvl::LogSafeText(item->itemId())));
        // An item without a publication is logged at level 3 and its value dropped.
        if (item->publication)
            item->publication->OpcUpdate(&value->value, server, value->quality, item);
    }
}

} // namespace opcdaclient
