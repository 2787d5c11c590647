#ifndef JVL_ACTUATORTESTFIXTURE_H
#define JVL_ACTUATORTESTFIXTURE_H

// The test pattern of the actuator drivers: the plug-in loaded through the real loader into a
// temporary storage directory, its instance database seeded before the instance first starts,
// its device simulator on a free loopback port or one end of a socat pty pair, and the tags
// read and written as a client does. Used from the test's main thread.

#include <jorvcore/jorvvarray.h>
#include <jorvcore/pluginloader.h>
#include <jorvcore/userdataproperty.h>

#include <QtCore/QMutex>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace jvl {
namespace test {

class ActuatorTestFixture
{
public:
    // A private home and configuration folder, a temporary storage location for the cloud,
    // and pluginFolder on the library path.
    explicit ActuatorTestFixture(const QString &pluginFolder);
    bool isValid() const;
    QString storagePath() const;
    // <storage>/<instance>.<plugin>.db
    QString databaseFile(const QString &instance, const QString &pluginName) const;

    // Stores values for the tag `suffix` (as the instance names it, ".Link.Settings") in the
    // instance's database while the instance is not running (vtype3::SeedTagValues).
    bool seedTag(const QString &instance, const QString &pluginName, const QString &suffix,
                 const JorvVArray &values);

    std::unique_ptr<PluginLoader> load(const QString &instance, const QString &pluginFile,
                                       const QStringList &arguments);
    static void unload(std::unique_ptr<PluginLoader> &loader);

    // A client's view of the cloud.
    static bool published(const QString &name);
    static JorvVArray values(const QString &name);
    static QVariant value(const QString &name, int index = 0);
    static QVariantList list(const QString &name);
    // The tag's description, shape and type as the cloud's name table holds them.
    static UserDataProperty property(const QString &name);
    // A client's write request (RequestUpdate through a subscription of its own).
    static void write(const QString &name, int index, const JorvVArray &values);
    static void write(const QString &name, int index, const QVariant &value);

    static quint16 freePort();

private:
    QTemporaryDir m_home;
    QTemporaryDir m_store;
};

// Two linked pseudo-terminals from socat: a driver opens one, its simulator the other.
class PtyPair
{
public:
    ~PtyPair();
    bool start();
    void stop();
    QString first() const { return m_first; }
    QString second() const { return m_second; }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_first;
    QString m_second;
};

// Collects the process's log lines while it lives; lines still reach the previous handler.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    void clear();
    // Lines matching the pattern so far.
    int count(const QRegularExpression &pattern) const;
    bool contains(const QString &text) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static LogCapture *s_current;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace test
} // namespace jvl

#endif // JVL_ACTUATORTESTFIXTURE_H
