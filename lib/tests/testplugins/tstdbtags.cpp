/*
 * Gives a loaded instance its own SQLite database and four publications built on it, kept together
 * in one map entry under the instance's id. Load opens the database first because the publications
 * are constructed with its pointer, and stores the entry once both are in place. Unload takes the
 * entry out and releases it in the opposite order.
 */
#include "tstdbtags.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/jorvdbthread3.h>

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

using jvl::BridgePublication;
using jvl::vtype3::DBS_Exchange;
using jvl::vtype3::JorvDBThread3;

TstDbTags::~TstDbTags() = default;

const QString TstDbTags::RequestLocalPluginDesc()
{
    return QStringLiteral("Instance database test tags");
}

bool TstDbTags::Load(UNIQUID id, QString prefix, QStringList /*parameters*/)
{
    QString dir = getJorvCloud()->GetStorageLocation();
    if (dir.isEmpty())
        dir = QFileInfo(GetLocalPluginFileName()).absolutePath();
    const QString file = JorvDBThread3::InstanceDatabaseFile(dir, prefix, GetLocalPluginName());
    // Nothing has been allocated or stored at this point, so returning here needs no cleanup.
    if (file.isEmpty())
        return false;  // refused and logged

    Instance instance;
    instance.db = new JorvDBThread3(file, QString(), QStringLiteral("localhost"), QStringLiteral("root"),
                                    QStringLiteral("QSQLITE"));
    qDebug().noquote() << GetLocalPluginName() + QLatin1Char(':') << "opened SQL database:"
                       << QStringLiteral("'%1'").arg(instance.db->getDatabaseName());

    const auto add = [&](const char *name, const QString &description, JorvVArray values,
                         bool autoTrack, DBS_Exchange::PropertyAction pa, DBS_Exchange::ValueAction va) {
        // Element count and type come from the start values, so the literals matter: QVariant(1.0)
        // makes one double, QVariant(0) one int, and the profile eight doubles.
        UserDataProperty property(description, values.size(), 1, values.value(0).userType(), true);
        instance.tags << new BridgePublication(this, instance.db, QString::fromLatin1(name), property,
                                               values, true, autoTrack, prefix, pa, va);
    };
    JorvVArray profile;
    for (int i = 0; i < 8; ++i)
        profile.append(double(i));
    add(".Setup.Gain", QStringLiteral("Gain [1.0]"), JorvVArray{QVariant(1.0)}, true,
        DBS_Exchange::PropertyKeep, DBS_Exchange::ValueKeep);
    add(".Setup.Profile", QStringLiteral("Profile [0..7]"), profile, true, DBS_Exchange::PropertyKeep,
        DBS_Exchange::ValueKeep);
    add(".Status.Count", QStringLiteral("Count [0]"), JorvVArray{QVariant(0)}, false,
        DBS_Exchange::PropertyKeepRenewValues, DBS_Exchange::ValueDiscard);
    add(".Link.Input", QStringLiteral("Input [0]"), JorvVArray{0.0, 0.0, 0.0, 0.0}, true,
        DBS_Exchange::PropertyKeep, DBS_Exchange::ValueKeep);
    m_instances.insert(id, instance);
    return true;
}

bool TstDbTags::Unload(UNIQUID id)
{
    // An unknown id yields a default Instance with no tags and a null db, so both deletions below
    // do nothing and the result is still true.
    Instance instance = m_instances.take(id);
    // The tags were built on the database pointer, so they go while it is still valid.
    qDeleteAll(instance.tags);
    delete instance.db;  // writes what is still queued, then closes the file
    return true;
}
