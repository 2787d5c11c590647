#include "teststorage.h"

#include <jorvcore/cloud/cloudinstance.h>

#include <QtCore/QFile>

namespace jvl {
namespace test {

TestStorage::TestStorage()
{
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")).toLocal8Bit());
    PropagateCloudInstance()->SetStorageLocation(m_store.path());
}

bool TestStorage::isValid() const
{
    return m_home.isValid() && m_store.isValid();
}

QString TestStorage::path() const
{
    return m_store.path();
}

QString TestStorage::databaseFile(const QString &instance, const QString &pluginName) const
{
    return m_store.filePath(instance + QLatin1Char('.') + pluginName + QStringLiteral(".db"));
}

void TestStorage::removeDatabase(const QString &instance, const QString &pluginName) const
{
    const QString file = databaseFile(instance, pluginName);
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
}

} // namespace test
} // namespace jvl
