#ifndef JORV_REMOTESUBSRIBER_H
#define JORV_REMOTESUBSRIBER_H

#include <jorvcore/tags/publication.h>

namespace jvl {
namespace UCON {

// Connecting host's shadow of one remote publication: a publication under the same name
// that republishes what arrives over the link. Despite the name it is a publication.
//
// A local write is not applied here: it goes to the serving host, and the value comes
// back as an ordinary update once the serving host's publication has accepted it. A write
// the serving host refuses leaves this tag at the serving host's value.
class JORV3CORE_EXPORT remoteSubsriber : public Publication
{
    Q_OBJECT
public:
    remoteSubsriber(int handle, PluginInterface *plugin, QString name, UserDataProperty property,
                    QObject *parent = nullptr);
    ~remoteSubsriber() override;

    int getHND() const { return m_handle; }

    // Forwards the write (SignalUserRequestAutoUpdate) and refuses to apply it locally.
    bool UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData) override;
    // As master: hooks, then forward; nothing is applied, completed or rejected here.
    int RequestUpdate(JorvVArray &values, int index, QVariant userData = QVariant()) override;

signals:
    void SignalUserRequestAutoUpdate(int HND, JorvVArray i1, int index, QVariant UserData);

private:
    int m_handle;
};

} // namespace UCON
} // namespace jvl

#endif // JORV_REMOTESUBSRIBER_H
