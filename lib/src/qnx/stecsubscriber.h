#ifndef JORV_STECSUBSCRIBER_H
#define JORV_STECSUBSCRIBER_H

#include <jorvlib/vqsubscriber.h>

#include <QtCore/QPointer>
#include <QtCore/QVariant>

namespace jvl {

class PluginInterface;
class Publication;

namespace QXX {

// Mirrors one router article as a publication of the cloud under its local name. The
// first data creates the publication (as many columns as values arrived); every data
// updates it with the user data given here. The publication applies no local write: it
// rejects it, and the rejection goes to the router, so the tag changes only when the
// router sends the new values back.
class JORV3LIB_EXPORT StecSubscriber : public VQSubscriber
{
    Q_OBJECT
public:
    StecSubscriber(PluginInterface *plugin, gds_codex *codex, bool global, QString routerName,
                   QString localName, QVariant userData, int first, int second, QObject *parent = nullptr);
    ~StecSubscriber() override;

    void UpdateValues(JorvVArray &values, int index) override;

    QString GetLocalName() const { return m_localName; }
    Publication *GetPublication() const;

public slots:
    void SlotRequestedUpdateForward(JorvVArray i1, int index, QVariant userData);

private:
    QString m_localName;
    QVariant m_userData;
    PluginInterface *m_plugin;
    gds_codex *m_codex;
    bool m_global;
    // The plug-in may sweep the publication at unload before this subscriber goes.
    QPointer<Publication> m_publication;
};

} // namespace QXX
} // namespace jvl

#endif // JORV_STECSUBSCRIBER_H
