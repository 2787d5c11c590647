#ifndef JORV_CLOUDINSTANCE_H
#define JORV_CLOUDINSTANCE_H

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/pbtype.h>
#include <jorvcore/base/remotesper.h>
#include <jorvcore/base/sper.h>
#include <jorvcore/base/userdataproperty.h>
#include <jorvcore/jorv3core_global.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

namespace jvl {

class CloudInstancePrivate;
class HistoricPublication;
class PluginInterface;
class Publication;
class Retain;
class Subscription;
class VEventN;

// The broker of the process: files publications and subscriptions by tag name, makes
// the first publication of a name its master and has it connected to every subscription
// of the name, keeps the name tables, and carries the process-wide services (counters,
// spare threads, storage location, warm storage, GUI type, peer entry points,
// alarm and message histories, event flags). Owns neither publications nor
// subscriptions. Every operation may be called from any thread.
class JORV3CORE_EXPORT CloudInstance : public QObject
{
    Q_OBJECT
public:
    enum Type { Gui = 1, NoGui = 2 };

    explicit CloudInstance(QObject *parent = nullptr);
    ~CloudInstance() override;

    // Registry. The registry lock is taken before any lock of a publication or
    // subscription.
    PBTYPE RegisterPublication(Publication *publication);
    bool RegisterSubscription(Subscription *subscription);
    void UnregisterPublication(QString name, Publication *publication);
    bool UnregisterSubscription(QString name, Subscription *subscription);
    bool RequestData(JorvVArray &values, QString name, int index, int count);
    bool IsSubscriptionRegistered(const QString &name);
    QList<QString> GetLocalJorvSubscriptionNames();
    void getAllPublicationNameInfo(QList<Sper> &list);
    void getRemotePublicationNameInfo(QList<RemoteSper> &list);
    void RemotePublicationName(QString peer, QString name, UserDataProperty property, bool status);
    void PublicationStatus(PLUGINID pluginId, JORVID entryId, QString name,
                           UserDataProperty property, bool status);

    // Identifiers: each counter starts at 1.
    long GetEntryId();
    long GetPLUGINID();
    long getNextUNIQUID();
    long getNextPLUGINID();

    // Spare threads: handed out unstarted; KillThread stops one and keeps it for reuse.
    QThread *AccuireNewThread();
    void KillThread(QThread *thread);

    void SetStorageLocation(QString location);
    // The stored location, or the settings' storage path when it is empty or begins
    // with "null" in any letter case.
    QString GetStorageLocation();
    void SetWarmStorage(Retain *storage);
    Retain *GetWarmStorage();
    void setGuiType(CloudInstance::Type type);
    CloudInstance::Type getGuiType();

    // Peer entry points. The peer plug-in is created on demand by the peer plug-in
    // factory and owned; each connection point is one instance of it, begun with the
    // name "Peer.<id>" and the argument as its only parameter.
    bool EnablePeerPossibilities();
    bool DisablePeerPossibilities();
    UNIQUID AddPeerConnectionPoint(QString argument);
    bool RemovePeerConnectionPoint(UNIQUID id);

    // Alarm and message histories: held here, or forwarded through a subscription.
    void DirectAlarm(QVariant entry);
    void DirectMessage(QVariant entry);
    void SetAlarms(HistoricPublication *alarms);
    void SetMsg(HistoricPublication *messages);
    void SetAlarms(Subscription *alarms);
    void SetMsg(Subscription *messages);
    bool amiMsgAlarmHolder();
    bool GetMasterAlarmsMessages();

    // Event flags, owned by the cloud.
    VEventN *getEventFlag(QString name);
    VEventN *getEventFlag(QString name, QVariant value);
    QStringList getAllEventKeys();

    // Makes the peer plug-in: a threaded plug-in without parent. The cloud starts with
    // none, which leaves the peer entry points failing: a host that offers them installs
    // the built-in multi-peer plug-in (UCON::MultiPeer::InstallAsPeerPlugin), a test may
    // install another. Takes effect at the next creation.
    using PeerPluginFactory = std::function<PluginInterface *()>;
    void SetPeerPluginFactory(PeerPluginFactory factory);
    bool HasPeerPluginFactory() const;

signals:
    void SignalLocalPublicationStatus(const QString &Name, PLUGINID PluginId, JORVID EntryId,
                                      const UserDataProperty &property, bool status);
    void SignalRemotePublicationStatus(const QString &src_ip_port, const QString &Name,
                                       const UserDataProperty &property, bool status);
    void Signal_NameAdded(const QString &subName);
    void Signal_NameRemoved(const QString &subName);

private:
    void RedundantPublication(Publication *master, bool link);
    void MakeMaster(const QString &name, Publication *publication);
    bool CreatePeerPlugin();

    CloudInstancePrivate *d;
};

// The process-wide cloud, created on first use with the given parent (later calls
// ignore the parent).
JORV3CORE_EXPORT CloudInstance *PropagateCloudInstance(QObject *parent = nullptr);

// Declares this process holder (true) or forwarder (false) of the alarm and message
// histories of the cloud; objects made by an earlier call are reused or deleted when the
// role changes.
JORV3CORE_EXPORT void SetCloudMessageAsPublisher(bool holder, QObject *parent = nullptr);

} // namespace jvl

#endif // JORV_CLOUDINSTANCE_H
