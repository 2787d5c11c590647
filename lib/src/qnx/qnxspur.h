#ifndef JORV_QNXSPUR_H
#define JORV_QNXSPUR_H

#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/qnxsettings.h>

#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QString>

namespace jvl {

class CloudInstance;
class PluginInterface;

namespace QXX {

class QnxClient;
class QnxDaemon;

// Owner of a plug-in's router links: keeps its clients and daemons, reports the links'
// events to the cloud's alarm and message histories, and names the plug-in for which
// the bridged tags are made. Reads the bridge's settings once, at construction.
class JORV3LIB_EXPORT QnxSpur
{
public:
    explicit QnxSpur(PluginInterface *plugin);
    virtual ~QnxSpur();

    QnxSpur(const QnxSpur &) = delete;
    QnxSpur &operator=(const QnxSpur &) = delete;

    void Error(QString text);
    void Alarm(QString text) { Error(text); }
    void Message(QString text);

    // The spur deletes what it files, at removeQnxClient or at its own end.
    void addQnxClient(QnxClient *client);
    void addQnxClient(QnxDaemon *daemon);
    // Deletes every client and daemon that carries the link id.
    void removeQnxClient(int linkId);

    bool shouldISubscriber(const QString &name, int, QString &localName);
    PluginInterface *getInterface() const { return m_plugin; }
    const QnxSettings &settings() const { return m_settings; }

private:
    QMutex m_lock;
    QList<QPointer<QnxClient>> m_clients;
    QList<QPointer<QnxDaemon>> m_daemons;
    CloudInstance *m_cloud;
    PluginInterface *m_plugin;
    QnxSettings m_settings;
};

} // namespace QXX
} // namespace jvl

#endif // JORV_QNXSPUR_H
