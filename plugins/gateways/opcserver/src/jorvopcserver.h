#ifndef JORV_OPCSERVER_JORVOPCSERVER_H
#define JORV_OPCSERVER_JORVOPCSERVER_H

// The one server object of the OPC DA server plug-in. It lives in the core's application
// thread, gives the kit's process a cloud without GUI joined as a peer to the hosts of
// the setting "peers", keeps every tag name it learns in the name cache file
// "OPCServerNameCache.ini", offers the cached tags to the kit as items and carries the
// kit's subscriptions and writes to the cloud.
//
// Settings: "<configuration path>/opcserver.ini", top level:
//   peers          hosts to join, "address:port" each; empty: "127.0.0.1:4801"
//   threaded       kept and answered by ThreadedModel()
//   storagepath    storage directory; empty or "null...": the cloud's storage location
//   setupwritable  configuration tags (a group "Setup" in the name) are offered
//                  writable; false by default, so OPC clients cannot change a set-up

#include "jorvinterface.h"

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

class QTimer;

namespace jvl {

class CloudInstance;
class SubscriptionInfo;

class JorvOPCServer : public QObject, public JorvInterface
{
    Q_OBJECT
public:
    explicit JorvOPCServer(QObject *parent = nullptr);
    ~JorvOPCServer() override;

    bool ThreadedModel() const { return m_threaded; }
    QStringList peers() const { return m_peers; }
    QString storagePath() const { return m_storagePath; }

    virtual void NewPublication(QString &name, UserDataProperty &property, bool status);

    bool JorvNewPublication(CString name, bool status, unsigned short varType, VARIANT *value, int columns, int rows,
                            CString description, const char *typeName) override;
    void SendCachedNames() override;
    void SubscribeTo(const QString &name, int index, int count, unsigned short varType) override;
    void UnSubscribe(const QString &name) override;
    void RequestUpdate(const QString &name, VARIANT *value) override;
    void ProcessDelay(int seconds) override;

    // The five values a name cache entry keeps of a property, and back; an entry with
    // fewer values gives a property of no shape.
    static QVariant CacheEntry(const UserDataProperty &property);
    static UserDataProperty PropertyOf(const QVariant &entry);

signals:
    void SignalSubscribeTo(QString name, int index, int count);
    void SignalUnSubscribe(QString name);
    void SignalRequestUpdate(QString name, JorvVArray data, int index);

private slots:
    void SlotRemotePublicationStatus(QString src_ip_port, QString name, UserDataProperty property, bool status);
    void SlotLocalPublicationStatus(QString name, PLUGINID pluginId, JORVID entryId, UserDataProperty property,
                                    bool status);
    void UserUpdateWithNameSlot(QString publicationName, JorvVArray varray, int index, int publisherStatus,
                                QVariant updateSource);
    void CacheTimeoutSlot();
    void SlotSubscribeTo(QString name, int index, int count);
    void SlotUnSubscribe(QString name);
    void SlotRequestUpdate(QString name, JorvVArray data, int index);

private:
    void GetSettings();
    void ReadCache();
    void UpdateSetup();
    void ProcessPublication(QString &name, UserDataProperty &property, bool status);
    // Creates the name's record and subscription when it has none (core's thread).
    SubscriptionInfo *Subscribed(const QString &name, int index, int count);
    QString CacheFile() const;

    CloudInstance *m_cloud = nullptr;
    QStringList m_peers;
    bool m_threaded = false;
    bool m_setupWritable = false;
    QString m_storagePath = QStringLiteral("null");
    QHash<QString, UNIQUID> m_connectionPoints;
    QMap<QString, SubscriptionInfo *> m_subscriptions;
    QMap<QString, QVariant> m_nameCache;
    QTimer *m_cacheTimer = nullptr;
};

} // namespace jvl

#endif // JORV_OPCSERVER_JORVOPCSERVER_H
