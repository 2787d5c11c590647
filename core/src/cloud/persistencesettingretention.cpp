/*
 * Stores the values of tags in an INI file and brings them back, either into an array or as an
 * update request through a subscription. Both read paths load the list under the mutex and then
 * repair its types, since the file may return numbers as text. The subscription variants get the
 * current values from the cloud.
 */
#include <jorvcore/cloud/persistencesettingretention.h>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QSettings>

namespace jvl {

namespace {

// QSettings writes a list of one value as that value alone, and an empty list as an
// invalid value; both come back here as the list they were.
QVariantList storedList(const QVariant &stored)
{
    if (!stored.isValid())
        return QVariantList();
    if (stored.userType() == QMetaType::QVariantList)
        return stored.toList();
    if (stored.userType() == QMetaType::QStringList) {
        QVariantList list;
        for (const QString &text : stored.toStringList())
            list.append(text);
        return list;
    }
    return QVariantList{stored};
}

// Gives restored texts the types of the values they replace, where they convert.
void restoreTypes(JorvVArray &restored, const JorvVArray &like)
{
    // Extra values keep their text: "1", "2" restored over the single integer 7 become the integer
    // 1 and the text "2".
    const int n = qMin(restored.size(), like.size());
    for (int i = 0; i < n; ++i) {
        QVariant &value = restored[i];
        const QVariant &model = like.at(i);
        if (value.userType() != QMetaType::QString || !model.isValid()
            || model.userType() == QMetaType::QString)
            continue;
        // Converts a copy because a failed convert discards the content; the original text then
        // survives.
        QVariant converted = value;
        if (converted.convert(model.userType()))
            value = converted;
    }
}

} // namespace

PersistenceSettingRetention::PersistenceSettingRetention(QString name, QString directory, QObject *parent)
    : Retain(parent), m_name(name), m_directory(directory)
{
}

PersistenceSettingRetention::~PersistenceSettingRetention() = default;

QString PersistenceSettingRetention::FilePath()
{
    return GetConfigurePath() + QStringLiteral("/PersistenceSettingRetention.ini");
}

bool PersistenceSettingRetention::readList(const QString &name, QVariantList &list)
{
    QMutexLocker lock(&m_mutex);
    QSettings file(FilePath(), QSettings::IniFormat);
    list = storedList(file.value(MangledKey(name)));
    // A missing key and a stored empty list look the same to callers: nothing to restore.
    return !list.isEmpty();
}

// On entry values supplies the types to restore; it is overwritten only on success.
bool PersistenceSettingRetention::ReadValues(QString name, JorvVArray &values)
{
    QVariantList list;
    if (!readList(name, list))
        return false;
    JorvVArray restored = ConvertToJorvVAarray(list);
    restoreTypes(restored, values);
    values = restored;
    return true;
}

bool PersistenceSettingRetention::ReadValues(Subscription *subscription)
{
    if (!subscription)
        return false;
    const QString name = subscription->getName();
    QVariantList list;
    if (!readList(name, list))
        return false;
    JorvVArray restored = ConvertToJorvVAarray(list);
    JorvVArray current;
    // Without a master there are no types to copy, and the values are requested as read.
    if (PropagateCloudInstance()->RequestData(current, name, 0, 0))
        restoreTypes(restored, current);
    subscription->RequestUpdate(restored, 0);
    return true;
}

void PersistenceSettingRetention::WriteValues(QString name, JorvVArray values)
{
    QMutexLocker lock(&m_mutex);
    QSettings file(FilePath(), QSettings::IniFormat);
    file.setValue(MangledKey(name), ConvertToQVariantList(values));
    file.sync();
}

void PersistenceSettingRetention::WriteValues(Subscription *subscription)
{
    if (!subscription)
        return;
    const QString name = subscription->getName();
    JorvVArray values;
    // Without a master nothing is written, so the values stored earlier remain.
    if (!PropagateCloudInstance()->RequestData(values, name, 0, 0))
        return;
    WriteValues(name, values);
}

} // namespace jvl
