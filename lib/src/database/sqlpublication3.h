#ifndef JORV_SQLPUBLICATION3_H
#define JORV_SQLPUBLICATION3_H

#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/dbs_exchange.h>

#include <jorvcore/tags/publication.h>

namespace jvl {

class PluginInterface;

namespace vtype3 {

class JorvDBThread3;

// A publication whose record and last values live in the instance database. Publishing
// asks the database under which name, following which tag and with which values the tag
// starts; afterwards an autotracked tag queues every change to the SQL worker.
//
// Threading: SQLPublish runs in the creating thread and blocks there until the worker has
// answered (at most 10 s). UserUpdateComplete runs in the updating thread and only encodes
// the values into a queued store; the SQL runs on the worker. The fields are written before the tag is published and
// only read afterwards.
class JORV3LIB_EXPORT SQLPublication3 : public Publication
{
    Q_OBJECT

public:
    // Unpublished until SQLPublish.
    SQLPublication3(PluginInterface *plugin, JorvDBThread3 *setupData, QObject *parent = nullptr);
    // Publishes at once; values may come back replaced by the stored ones.
    SQLPublication3(PluginInterface *plugin, JorvDBThread3 *setupData, QString name,
                    UserDataProperty property, JorvVArray &values, bool autoUpdate, bool autoTrack,
                    QString prefix, DBS_Exchange::PropertyAction propertyAction,
                    DBS_Exchange::ValueAction valueAction, QObject *parent = nullptr);
    ~SQLPublication3() override;

    void UserUpdateComplete(JorvVArray &values, int index, QVariant userData) override;

    QString getSubName() const { return m_subscriber; }
    int getSubIndex() const { return m_subIndex; }
    int getSubCount() const { return m_subCount; }
    int getAutoTrack() const { return m_autoTrack; }
    JorvDBThread3 *getSetupData() const { return m_setupData; }

public slots:
    // Fetches or creates the record and publishes under the alias it gives (a leading "."
    // takes the instance prefix). False, unpublished, without a database thread.
    virtual bool SQLPublish(QString name, UserDataProperty property, JorvVArray &values,
                            bool autoUpdate, bool autoTrack, QString prefix,
                            jvl::vtype3::DBS_Exchange::PropertyAction propertyAction,
                            jvl::vtype3::DBS_Exchange::ValueAction valueAction);

private:
    JorvDBThread3 *m_setupData = nullptr;  // not owned
    QString m_name;                        // the record key's tag name, e.g. ".VerboseLevel"
    int m_autoTrack = 0;
    QString m_subscriber = QStringLiteral("null");
    int m_subIndex = 0;
    int m_subCount = 0;
};

} // namespace vtype3
} // namespace jvl

#endif // JORV_SQLPUBLICATION3_H
