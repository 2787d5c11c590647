#include <jorvlib/sqlpublication3.h>

#include <jorvlib/blocksql.h>
#include <jorvlib/jorvdbthread3.h>
#include <jorvlib/vmath.h>

namespace jvl {
namespace vtype3 {

SQLPublication3::SQLPublication3(PluginInterface *plugin, JorvDBThread3 *setupData, QObject *parent)
    : Publication(plugin, parent), m_setupData(setupData)
{
}

SQLPublication3::SQLPublication3(PluginInterface *plugin, JorvDBThread3 *setupData, QString name,
                                 UserDataProperty property, JorvVArray &values, bool autoUpdate,
                                 bool autoTrack, QString prefix,
                                 DBS_Exchange::PropertyAction propertyAction,
                                 DBS_Exchange::ValueAction valueAction, QObject *parent)
    : Publication(plugin, parent), m_setupData(setupData)
{
    SQLPublication3::SQLPublish(name, property, values, autoUpdate, autoTrack, prefix,
                                propertyAction, valueAction);
}

SQLPublication3::~SQLPublication3() = default;

bool SQLPublication3::SQLPublish(QString name, UserDataProperty property, JorvVArray &values,
                                 bool autoUpdate, bool autoTrack, QString prefix,
                                 DBS_Exchange::PropertyAction propertyAction,
                                 DBS_Exchange::ValueAction valueAction)
{
    m_name = name;
    m_autoTrack = autoTrack ? 1 : 0;
    if (!m_setupData)
        return false;

    // The database answers into a copy: the tag keeps the caller's description, shape,
    // value type and global flag.
    UserDataProperty answered = property;
    QString alias = m_setupData->DefaultDatabaseRecord(name, m_autoTrack, answered, values,
                                                       m_subscriber, m_subIndex, m_subCount,
                                                       propertyAction, valueAction);
    if (m_autoTrack != 0)
        m_setupData->AutoTrackPublication(this, name);
    if (alias.startsWith(QLatin1Char('.')))
        alias = prefix + alias;
    Publish(autoUpdate, alias, property, values);
    return true;
}

void SQLPublication3::UserUpdateComplete(JorvVArray &values, int index, QVariant userData)
{
    if (m_autoTrack == 0 || values.isEmpty()
        || userData.toString() == QLatin1String("Initial Update"))
        return;
    if (!m_setupData || !m_setupData->getWorker())
        return;
    // The whole current array goes to the worker, encoded here as its value blob (into a
    // blob the worker has finished with). An update that replaced the whole array is that
    // array; any other is completed from the store.
    BlockSQL *worker = m_setupData->getWorker();
    if (index == 0 && values.size() == getCount()) {
        worker->ProcessSqlDataUpdate(m_setupData->getDatabase(), m_name, values, index);
    } else {
        JorvVArray all;
        RequestData(all, 0, 0);
        worker->ProcessSqlDataUpdate(m_setupData->getDatabase(), m_name, all, index);
    }
}

} // namespace vtype3
} // namespace jvl
