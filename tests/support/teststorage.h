#ifndef JORV_TESTSUPPORT_TESTSTORAGE_H
#define JORV_TESTSUPPORT_TESTSTORAGE_H

// A test process's own places: a private home and configuration folder (HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME) and a temporary storage location of the cloud, where the
// instance databases go. One per test process, made before any plug-in is loaded.

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace jvl {
namespace test {

class TestStorage
{
public:
    TestStorage();
    TestStorage(const TestStorage &) = delete;
    TestStorage &operator=(const TestStorage &) = delete;

    bool isValid() const;
    QString path() const;
    // <storage>/<instance>.<plugin>.db
    QString databaseFile(const QString &instance, const QString &pluginName) const;
    // Removes an unloaded instance's database and its journals, so that its next start
    // begins afresh.
    void removeDatabase(const QString &instance, const QString &pluginName) const;

private:
    QTemporaryDir m_home;
    QTemporaryDir m_store;
};

} // namespace test
} // namespace jvl

#endif // JORV_TESTSUPPORT_TESTSTORAGE_H
