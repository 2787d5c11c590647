/*
 * Turns the values of one router article into a cloud publication, made when the first non-empty
 * data arrives. Local writes that the publication rejects come back through a signal and leave
 * through the base class as router writes.
 */
#include <jorvlib/stecsubscriber.h>

#include <jorvcore/tags/publication.h>

namespace jvl {
namespace QXX {

StecSubscriber::StecSubscriber(PluginInterface *plugin, gds_codex *codex, bool global, QString routerName,
                               QString localName, QVariant userData, int first, int second, QObject *parent)
    : VQSubscriber(codex, routerName, first, second, parent),
      m_localName(localName),
      m_userData(userData),
      m_plugin(plugin),
      m_codex(codex),
      m_global(global)
{
}

StecSubscriber::~StecSubscriber()
{
    // The pointer is null if the publication has already gone, and deleting null does nothing.
    delete m_publication.data();
}

Publication *StecSubscriber::GetPublication() const
{
    return m_publication.data();
}

void StecSubscriber::UpdateValues(JorvVArray &values, int index)
{
    if (!m_publication) {
        // Column count and type come from the values, so empty data cannot make a publication.
        // Three floats make three float columns.
        if (values.isEmpty())
            return;
        const UserDataProperty property(GetRouterName(), values.size(), 1, values.first().userType(), m_global);
        m_publication = new Publication(false, m_plugin, m_localName, property, nullptr);
        connect(m_publication.data(), &Publication::RequestedUpdateRejected, this,
                &StecSubscriber::SlotRequestedUpdateForward);
    }
    m_publication->Update(values, index, m_userData);
}

void StecSubscriber::SlotRequestedUpdateForward(JorvVArray i1, int index, QVariant userData)
{
    Q_UNUSED(userData);
    usl_RequestUpdate(i1, index);
}

} // namespace QXX
} // namespace jvl
