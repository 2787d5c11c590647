/*
 * Connects the item table to the cloud. Publications are noted in a name cache, which is saved to
 * an INI file and turned into items by SendCachedNames. Client requests arrive through the virtual
 * functions, are emitted as signals and carried out in the slots, where a tag's SubscriptionInfo
 * record holds its subscription, last values, user count and waiting writes. Publisher updates go
 * through that record, are converted to a VARIANT and handed to UserUpdateWithName. The mutex from
 * getLockerMutex guards the cache and the records; it is released before calls that lock it again.
 */
#include "jorvopcserver.h"

#include "opcserverlogging.h"
#include "subscriptioninfo.h"

#include <jorvcore/base/jorvmetatypes.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/cloud/persistencesettingretention.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/subscription.h>
#include <jorvlib/conversions.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QMetaType>
#include <QtCore/QSettings>
#include <QtCore/QThread>
#include <QtCore/QTimer>

namespace jvl {

namespace {

const char CacheFileName[] = "OPCServerNameCache.ini";
const char CacheKey[] = "OpcNameCache";
const char DefaultPeer[] = "127.0.0.1:4801";
constexpr int CacheDelayMs = 1000;
// A shape read from the cache file bounds what an item's initial value allocates.
constexpr qint64 MaxItemValues = 1 << 20;
constexpr int MaxPendingWrites = 64;

// Also true for longer texts that start with null in any case, such as null/path. In GetSettings
// such a storagepath gives way to the cloud's own location.
bool IsNullText(const QString &text)
{
    return text.isEmpty() || text.toLower().startsWith(QLatin1String("null"));
}

} // namespace

// The order matters: GetSettings may ask the cloud for its storage location, so the instance comes
// first, and the path must be set before ReadCache, which builds its file name from it. The write
// permission is passed on because the base class keeps a private flag of its own.
JorvOPCServer::JorvOPCServer(QObject *parent)
    : QObject(parent)
    , m_cacheTimer(new QTimer)
{
    RegisterJorvMetaTypes();
    m_cloud = PropagateCloudInstance(this);
    GetSettings();
    setSetupWritable(m_setupWritable);

    if (!QDir(m_storagePath).exists() && !QDir().mkpath(m_storagePath))
        qCWarning(lcOpcServer).noquote() << "cannot create the storage path" << m_storagePath;
    SetConfigurePath(m_storagePath);

    m_cloud->setGuiType(CloudInstance::NoGui);
    SetCloudMessageAsPublisher(false, parent);
    if (!m_cloud->HasPeerPluginFactory())
        UCON::MultiPeer::InstallAsPeerPlugin(m_cloud);
    m_cloud->EnablePeerPossibilities();

    m_cloud->DirectAlarm(tr("Jorv3 OpcServer Main Window System Started"));
    m_cloud->DirectMessage(tr("Jorv3 OpcServer Main Restart"));
    m_cloud->DirectMessage(tr("Jorv3 OpcServer Main Cloud Instance Created"));

    m_cloud->SetWarmStorage(new PersistenceSettingRetention(QStringLiteral("OPCServerDbx.ini"), m_storagePath));

    connect(m_cloud, &CloudInstance::SignalLocalPublicationStatus, this, &JorvOPCServer::SlotLocalPublicationStatus);
    connect(m_cloud, &CloudInstance::SignalRemotePublicationStatus, this,
            &JorvOPCServer::SlotRemotePublicationStatus);
    // The signals lead back to slots of the same object to change threads: emitted from a kit
    // thread, they are queued by Qt for this object's thread. Argument types must therefore be
    // known to Qt's metatype system.
    connect(this, &JorvOPCServer::SignalSubscribeTo, this, &JorvOPCServer::SlotSubscribeTo);
    connect(this, &JorvOPCServer::SignalUnSubscribe, this, &JorvOPCServer::SlotUnSubscribe);
    connect(this, &JorvOPCServer::SignalRequestUpdate, this, &JorvOPCServer::SlotRequestUpdate);
    connect(m_cacheTimer, &QTimer::timeout, this, &JorvOPCServer::CacheTimeoutSlot);
    m_cacheTimer->setInterval(CacheDelayMs);

    ReadCache();
    m_cloud->EnablePeerPossibilities();
    UpdateSetup();
}

JorvOPCServer::~JorvOPCServer()
{
    m_cacheTimer->stop();
    disconnect(m_cacheTimer, nullptr, this, nullptr);
    QMap<QString, SubscriptionInfo *> subscriptions;
    {
        QMutexLocker locker(getLockerMutex());
        subscriptions.swap(m_subscriptions);
    }
    qDeleteAll(subscriptions);
    for (UNIQUID id : qAsConst(m_connectionPoints))
        m_cloud->RemovePeerConnectionPoint(id);
    m_connectionPoints.clear();
    delete m_cloud;
    m_cloud = nullptr;
    delete m_cacheTimer;
}

// Switches the configuration application to opcserver to find its INI file and puts the former one
// back afterwards. A peer list still empty after reading gets the default peer, so at least one
// entry is left.
void JorvOPCServer::GetSettings()
{
    const QString application = GetConfigureApp();
    SetConfigureApp(QStringLiteral("opcserver"));
    {
        QSettings settings(GetConfigureAppIni(), QSettings::IniFormat);
        ReadIniAsUtf8(settings);
        m_peers = settings.value(QStringLiteral("peers"), m_peers).toStringList();
        if (m_peers.isEmpty())
            m_peers.append(QLatin1String(DefaultPeer));
        m_threaded = settings.value(QStringLiteral("threaded"), false).toBool();
        m_setupWritable = settings.value(QStringLiteral("setupwritable"), false).toBool();
        m_storagePath = settings.value(QStringLiteral("storagepath"), QStringLiteral("null")).toString();
        if (IsNullText(m_storagePath))
            m_storagePath = m_cloud->GetStorageLocation();
    }
    SetConfigureApp(application);
}

void JorvOPCServer::UpdateSetup()
{
    // keys() gives a copy, so take() can change the map during the loop. The break is needed once
    // the key is taken: a second match would take it again and pass on a default id.
    for (const QString &key : m_connectionPoints.keys()) {
        for (const QString &peer : qAsConst(m_peers)) {
            if (peer.contains(key)) {
                m_cloud->RemovePeerConnectionPoint(m_connectionPoints.take(key));
                break;
            }
        }
    }
    for (const QString &peer : qAsConst(m_peers)) {
        const QStringList parts = peer.split(QLatin1Char(':'));
        if (parts.size() < 2 || parts[0].toLower().startsWith(QLatin1String("null")))
            continue;
        // Host and port alone make the key: host:4801:x gives host:4801 and the destination
        // DEST=host:4801. Two entries that differ only in the third part share a key, so the later
        // one replaces the connection point of the earlier.
        const QString key = parts[0] + QLatin1Char(':') + parts[1];
        if (m_connectionPoints.contains(key))
            m_cloud->RemovePeerConnectionPoint(m_connectionPoints.take(key));
        // The core's connection point reads its destination only.
        if (parts.size() > 2)
            qCInfo(lcOpcServer).noquote() << "peer" << key << "further argument not used:" << parts.mid(2).join(':');
        const UNIQUID id = m_cloud->AddPeerConnectionPoint(QStringLiteral("DEST=") + key);
        qCInfo(lcOpcServer).noquote() << "peer connection point" << key << id;
        m_connectionPoints.insert(key, id);
    }
}

QString JorvOPCServer::CacheFile() const
{
    return GetConfigurePath() + QLatin1Char('/') + QLatin1String(CacheFileName);
}

// The type is stored as an empty QVariant of that type, which PropertyOf reads back with type().
// The five positions are also the format of the saved file: with a new order, caches already
// written would be misread even if PropertyOf is changed to match.
QVariant JorvOPCServer::CacheEntry(const UserDataProperty &property)
{
    return QVariantList{property.columns, property.rows, QVariant(QVariant::Type(property.type)),
                        property.description, property.global};
}

UserDataProperty JorvOPCServer::PropertyOf(const QVariant &entry)
{
    UserDataProperty property;
    const QVariantList list = entry.toList();
    if (list.size() < 5)
        return property;
    bool columnsOk = false;
    bool rowsOk = false;
    property.columns = list[0].toInt(&columnsOk);
    property.rows = list[1].toInt(&rowsOk);
    // One unreadable number voids both, so 3 columns with unreadable rows become 0 by 0 and
    // ProcessPublication makes no item.
    if (!columnsOk || !rowsOk)
        property.columns = property.rows = 0;
    property.type = int(list[2].type());
    property.description = list[3].toString();
    property.global = list[4].toBool();
    return property;
}

void JorvOPCServer::ReadCache()
{
    QSettings file(CacheFile(), QSettings::IniFormat);
    const QVariantMap cache = file.value(QLatin1String(CacheKey)).toMap();
    QMutexLocker locker(getLockerMutex());
    m_nameCache = cache;
    qCInfo(lcOpcServer).noquote() << "name cache" << CacheFile() << "names:" << cache.size();
}

void JorvOPCServer::SlotLocalPublicationStatus(QString name, PLUGINID, JORVID, UserDataProperty property, bool status)
{
    NewPublication(name, property, status);
}

void JorvOPCServer::SlotRemotePublicationStatus(QString, QString name, UserDataProperty property, bool status)
{
    NewPublication(name, property, status);
}

// Withdrawals are ignored, so a name once seen stays in the cache; a repeated one replaces its
// entry. A publication restarts the timer, so a burst gives one file write: for arrivals at 0, 400
// and 900 ms it comes at 1900 ms.
void JorvOPCServer::NewPublication(QString &name, UserDataProperty &property, bool status)
{
    if (!status)
        return;
    {
        QMutexLocker locker(getLockerMutex());
        m_nameCache.insert(name, CacheEntry(property));
    }
    m_cacheTimer->stop();
    m_cacheTimer->start(CacheDelayMs);
}

// The map is copied under the lock and written without it, so a slow disk does not hold up calls
// that need the lock. QTimer repeats by default, hence the stop.
void JorvOPCServer::CacheTimeoutSlot()
{
    m_cacheTimer->stop();
    QVariant cache;
    {
        QMutexLocker locker(getLockerMutex());
        cache = QVariant(QVariantMap(m_nameCache));
    }
    QSettings file(CacheFile(), QSettings::IniFormat);
    file.setValue(QLatin1String(CacheKey), cache);
    file.sync();
    qCInfo(lcOpcServer).noquote() << "name cache written" << CacheFile();
}

bool JorvOPCServer::JorvNewPublication(CString name, bool status, unsigned short varType, VARIANT *value, int columns,
                                       int rows, CString description, const char *typeName)
{
    return JorvInterface::JorvNewPublication(name, status, varType, value, columns, rows, description, typeName);
}

// Works on a copy because JorvNewPublication takes the lock for each name; holding it over the
// loop would block this thread on itself. Names that already have an item are turned down there,
// so a further call adds just the new ones.
void JorvOPCServer::SendCachedNames()
{
    QMap<QString, QVariant> cache;
    {
        QMutexLocker locker(getLockerMutex());
        cache = m_nameCache;
    }
    for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
        QString name = it.key();
        UserDataProperty property = PropertyOf(it.value());
        ProcessPublication(name, property, true);
    }
}

void JorvOPCServer::ProcessPublication(QString &name, UserDataProperty &property, bool status)
{
    // Multiplied in 64 bits, since 65536 x 65536 does not fit an int. 1024 x 1024 = 1048576 is
    // just let through, 1024 x 1025 is not. The cast to int further down relies on this limit.
    const qint64 size = qint64(property.columns) * property.rows;
    if (size <= 0)
        return;
    if (size > MaxItemValues) {
        qCWarning(lcOpcServer).noquote() << "no item for" << name << ": shape" << property.columns << "x"
                                         << property.rows << "exceeds" << MaxItemValues << "values";
        return;
    }
    JorvVArray values;
    values.resize(int(size));
    const VARTYPE varType = Conversions::QVariantType2VarType(QVariant::Type(property.type));
    VARIANT initial;
    VariantInit(&initial);
    if (Conversions::JorvVArray2Variant(values, &initial, varType) > 0) {
        const char *typeName = QMetaType::typeName(property.type);
        if (JorvNewPublication(Conversions::QString2CString(name), status, varType, &initial, property.columns,
                               property.rows, Conversions::QString2CString(property.description), typeName)
            && !status)
            UnSubscribe(name);
    }
    VariantClear(&initial);
}

// The type asked for is not passed on: updates are converted to the item's own type, which
// UserUpdateWithNameSlot gets from JorvVarType.
void JorvOPCServer::SubscribeTo(const QString &name, int index, int count, unsigned short)
{
    emit SignalSubscribeTo(name, index, count);
}

void JorvOPCServer::UnSubscribe(const QString &name)
{
    emit SignalUnSubscribe(name);
}

void JorvOPCServer::ProcessDelay(int seconds)
{
    QThread::sleep(unsigned(qMax(0, seconds)));
}

void JorvOPCServer::RequestUpdate(const QString &name, VARIANT *value)
{
    // The written values go to the publisher at the array's lower bound; the item's cache
    // keeps what the publisher delivered, so a refused write leaves no trace in it.
    JorvVArray values;
    int lowerBound = 0;
    if (!value || Conversions::Variant2JorvVArray(value, values, lowerBound) < 1) {
        qCWarning(lcOpcServer).noquote() << "write to" << name << "not converted: VARIANT type"
                                         << (value ? value->vt : 0);
        return;
    }
    // The bound becomes the index of the first value written: three values with bound 2 go to 2, 3
    // and 4. A negative one would point before the first element.
    if (lowerBound < 0) {
        qCWarning(lcOpcServer).noquote() << "write to" << name << "refused: lower bound" << lowerBound;
        return;
    }
    emit SignalRequestUpdate(name, values, lowerBound);
}

// Returns the record of a tag and makes a subscription if it has none; index and count take effect
// only then. The record is in the table and the signal connected before Subscribe runs, so a value
// delivered at once finds both. An existing record without a subscription is kept, with its users
// and waiting writes.
SubscriptionInfo *JorvOPCServer::Subscribed(const QString &name, int index, int count)
{
    Subscription *subscription = nullptr;
    SubscriptionInfo *record = nullptr;
    {
        QMutexLocker locker(getLockerMutex());
        record = m_subscriptions.value(name);
        if (record && record->jorvSub())
            return record;
        subscription = new Subscription(nullptr, name, index, count, this);
        connect(subscription, &SubscriberAbstract::UserUpdateWithNameSignal, this,
                &JorvOPCServer::UserUpdateWithNameSlot);
        if (!record) {
            record = new SubscriptionInfo;
            m_subscriptions.insert(name, record);
        }
        record->setJorvSub(subscription);
    }
    // Not under the lock: the current value may arrive at once, in this thread.
    subscription->Subscribe(QVariant(QStringLiteral("jorvopcserver")));
    return record;
}

void JorvOPCServer::SlotSubscribeTo(QString name, int index, int count)
{
    qCInfo(lcOpcServer).noquote() << "subscribing to:" << name;
    Subscribed(name, index, count);
    // Looked up again because Subscribed has released the lock. Only client adds are counted, not
    // the subscription that a write makes by itself: two adds give 2, and the record goes with the
    // second removal.
    QMutexLocker locker(getLockerMutex());
    if (SubscriptionInfo *record = m_subscriptions.value(name))
        ++record->users;
}

void JorvOPCServer::SlotUnSubscribe(QString name)
{
    qCInfo(lcOpcServer).noquote() << "unsubscribing from:" << name;
    SubscriptionInfo *record = nullptr;
    {
        QMutexLocker locker(getLockerMutex());
        record = m_subscriptions.value(name);
        if (!record)
            return;
        // Another client group still uses the item.
        if (--record->users > 0)
            return;
        m_subscriptions.remove(name);
    }
    // The record has left the table by now, so an update already on its way finds none in
    // UserUpdateWithNameSlot and is not sent on.
    if (record->jorvSub())
        disconnect(record->jorvSub(), &SubscriberAbstract::UserUpdateWithNameSignal, this,
                   &JorvOPCServer::UserUpdateWithNameSlot);
    delete record;
}

void JorvOPCServer::UserUpdateWithNameSlot(QString publicationName, JorvVArray varray, int index,
                                           int publisherStatus, QVariant updateSource)
{
    qCDebug(lcOpcServer).noquote() << "publisher update:" << publicationName
                                   << (varray.isEmpty() ? 0 : varray[0].toInt());
    JorvVArray copy;
    QList<SubscriptionInfo::PendingWrite> pending;
    Subscription *subscription = nullptr;
    {
        QMutexLocker locker(getLockerMutex());
        SubscriptionInfo *record = m_subscriptions.value(publicationName);
        if (record) {
            // Status -1 marks the publisher as absent. Setting the flag and taking the waiting
            // writes happen under one lock, and SlotRequestUpdate tests the flag and appends under
            // the same one, so no write can slip into the list just after it was emptied here.
            record->connected = publisherStatus != -1;
            if (record->connected) {
                pending.swap(record->pending);
                subscription = record->jorvSub();
            }
        }
        if (publisherStatus == -1)
            return;
        if (record) {
            record->setJorvCache(varray, index);
            copy = record->jorvCache();
        }
    }
    // Writes asked for before the publisher was there reach it now.
    if (subscription)
        for (SubscriptionInfo::PendingWrite &write : pending)
            subscription->RequestUpdate(write.values, write.index);
    if (copy.isEmpty())
        return;
    // A tag without an item gives VT_EMPTY here; UserUpdateWithName then finds no item either and
    // drops the value.
    const VARTYPE varType = JorvVarType(Conversions::QString2CString(publicationName));
    VARIANT value;
    VariantInit(&value);
    if (Conversions::JorvVArray2Variant(copy, &value, varType) > 0) {
        qCDebug(lcOpcServer).noquote() << "update started for:" << publicationName;
        UserUpdateWithName(Conversions::QString2CString(publicationName), &value,
                           Conversions::QString2CString(updateSource.toString()));
    }
    qCDebug(lcOpcServer).noquote() << "update finished for:" << publicationName;
    VariantClear(&value);
}

void JorvOPCServer::SlotRequestUpdate(QString name, JorvVArray data, int index)
{
    // The first write to an item nobody added subscribes to it, and waits for its
    // publisher when that is not connected yet.
    SubscriptionInfo *record = Subscribed(name, 0, 0);
    Subscription *subscription = nullptr;
    {
        QMutexLocker locker(getLockerMutex());
        // Subscribed let go of the lock, so the record may have been removed since. The pointer is
        // only compared, not followed, until it is known to be in the table; otherwise the write
        // is given up.
        if (m_subscriptions.value(name) != record)
            return;
        if (!record->connected) {
            // A tag that never appears must not collect writes without end.
            if (record->pending.size() >= MaxPendingWrites) {
                // With 64 waiting, the 65th pushes out the oldest, so the latest 64 stay and are
                // sent in the order they came.
                record->pending.removeFirst();
                qCWarning(lcOpcServer).noquote() << "write to" << name << "dropped: more than" << MaxPendingWrites
                                                 << "writes wait for its publisher";
            }
            record->pending.append({data, index});
            qCInfo(lcOpcServer).noquote() << "write to" << name << "waits for its publisher";
            return;
        }
        subscription = record->jorvSub();
    }
    if (subscription) {
        qCInfo(lcOpcServer).noquote() << "OPC client writes" << name << "from index" << index << ":"
                                      << Conversions::JorvVArray2Local8(data, index, 1, 1, 3);
        subscription->RequestUpdate(data, index);
    }
}

} // namespace jvl
