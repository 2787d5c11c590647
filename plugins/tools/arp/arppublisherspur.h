#ifndef JORV_ARPPUBLISHERSPUR_H
#define JORV_ARPPUBLISHERSPUR_H

#include <jorvcore/base/jorvids.h>

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace jvl {

class CloudInstance;
class PluginInterface;
class PluginProcessSpur;
class Publication;
class VEventN;

// One instance of the ARP-table publisher: runs "arp -a" (a program with one argument,
// never a shell), keeps every IP -> MAC pair it has read (entries are replaced, never
// removed) and publishes them after each batch of output. Lives in the plug-in's thread.
class voithsnmpSpur : public QObject
{
    Q_OBJECT
public:
    voithsnmpSpur(UNIQUID id, const QString &prefix, PluginInterface *parent);
    ~voithsnmpSpur() override;

    void RunArp();
    // Publishes the table; nothing while it is empty.
    void PublishArpTable();

public slots:
    void SlotNewLine(UNIQUID UniqueID, QString Prefix, QVariant UserData, QStringList stdouts);

private:
    UNIQUID m_id;
    QString m_prefix;
    PluginProcessSpur *m_runner = nullptr;  // owned
    QString m_eventName;
    VEventN *m_event = nullptr;             // the cloud's
    CloudInstance *m_cloud = nullptr;
    Publication *m_publication = nullptr;   // child, created with the first entry
    PluginInterface *m_plugin;
    QVariantHash m_arpMap;                  // IP -> MAC
};

} // namespace jvl

#endif // JORV_ARPPUBLISHERSPUR_H
