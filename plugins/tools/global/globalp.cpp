/*
 * Runs the instances of a publisher plug-in, each with its own worker and all on one shared
 * database. MainThreadLoad settles the database path and the optional window, and Load then opens
 * the database if none is open and creates the worker, so for an instance MainThreadLoad has to
 * come first. A count of instances decides when the database is closed again.
 */
#include "globalp.h"

#include "globallogging.h"
#include "userspur.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvlib/jorvdbthread3.h>

#include <QtCore/QFileInfo>
#include <QtCore/QMutexLocker>
#include <QtWidgets/QWidget>

const QLoggingCategory &jvl::lcGlobal()
{
    // Built on the first call, so the category is ready whenever the first line is logged,
    // whatever the order of static initialisation.
    static const QLoggingCategory category("jorv.tools.global");
    return category;
}

namespace jvl {

namespace {

const QLatin1String GuiArgument("--gui");
const QLatin1String DatabaseArgument("--database=");

} // namespace

GlobalP::GlobalP() : PluginInterface(true, nullptr)
{
    qCDebug(lcGlobal()).noquote() << "plugin constructor..";
    getJorvCloud()->DirectMessage(QStringLiteral("Global Plugin Loaded"));
}

GlobalP::~GlobalP()
{
    qCDebug(lcGlobal()).noquote() << "plugin destructor..";
    getJorvCloud()->DirectMessage(QStringLiteral("Global Plugin Dropped from Memory"));
}

const QString GlobalP::RequestLocalPluginDesc()
{
    return tr("General Global Publisher");
}

QString GlobalP::head(UNIQUID id)
{
    return GetLocalPluginName() + QStringLiteral("[%1]").arg(id);
}

// Null again once the last instance has unloaded. The plug-in keeps ownership, so a caller must
// neither delete the pointer nor hold it beyond that point.
vtype3::JorvDBThread3 *GlobalP::GetDatabaseThread()
{
    return m_database;
}

bool GlobalP::MainThreadLoad(UNIQUID id, QString instanceId, QStringList arguments)
{
    qCDebug(lcGlobal()).noquote() << head(id) << "start loading main thread..";
    QString directory = getJorvCloud()->GetStorageLocation();
    if (directory.isEmpty())
        directory = QFileInfo(GetLocalPluginFileName()).absolutePath();
    // Refuses an instance id that could reach outside the directory (logged): the tags are
    // then published without a database.
    QString path = vtype3::JorvDBThread3::InstanceDatabaseFile(directory, instanceId, GetLocalPluginName());
    bool gui = false;
    for (const QString &argument : arguments) {
        if (argument.contains(GuiArgument))
            gui = true;
        else if (argument.contains(DatabaseArgument))
            path = argument.mid(argument.indexOf(DatabaseArgument) + DatabaseArgument.size());
    }
    qCDebug(lcGlobal()).noquote() << GetLocalPluginName() << "using SQL database path:\n\t" + LogSafeText(path);
    getJorvCloud()->DirectMessage(tr("Global Plugin Prefix %1, Plugin Database Path %2").arg(instanceId, path));
    {
        // Load reads the path on the plug-in thread while this runs on the host's main thread, so
        // both take the lock.
        QMutexLocker lock(&m_pathLock);
        m_databasePath = path;
    }
    // A widget needs a host with a window: a daemon host has no widgets at all.
    if (gui && getJorvCloud()->getGuiType() == CloudInstance::Gui) {
        auto *window = new QWidget(nullptr);
        window->show();
        m_windows.insert(id, window);
    }
    qCDebug(lcGlobal()).noquote() << head(id) << "finished loading main thread..";
    return PluginInterface::MainThreadLoad(id, instanceId, arguments);
}

bool GlobalP::MainThreadUnload(UNIQUID id)
{
    qCDebug(lcGlobal()).noquote() << head(id);
    // An instance without a window yields a null pointer here, and so does a window already
    // destroyed, because QPointer clears itself. Deleting null does nothing.
    delete m_windows.take(id).data();
    return true;
}

bool GlobalP::Load(UNIQUID id, QString instanceId, QStringList arguments)
{
    qCDebug(lcGlobal()).noquote() << head(id) << "start loading instance..";
    qCDebug(lcGlobal()).noquote() << head(id) << QStringLiteral("<%1>").arg(LogSafeText(instanceId));
    getJorvCloud()->DirectMessage(tr("Global Instance Invoked %1").arg(id));
    // Counted before the database is tried, so the failure branch below can take the count back
    // just as Unload does.
    ++m_instances;
    // Only a Load that finds no database uses the stored path. Later instances share the open one,
    // whatever path they asked for.
    if (!m_database) {
        QString path;
        {
            QMutexLocker lock(&m_pathLock);
            path = m_databasePath;
        }
        // SQLite has no login: the database is opened without credentials.
        m_database = new vtype3::JorvDBThread3(path, QString(), QStringLiteral("localhost"), QString(),
                                               QStringLiteral("QSQLITE"));
    }
    if (!m_database->isOpen()) {
        qCWarning(lcGlobal()).noquote()
            << head(id)
            << QStringLiteral("*** plugin instance <%1> not started: cannot open database '%2': %3 ***")
                   .arg(LogSafeText(instanceId), LogSafeText(m_database->getDatabaseName()),
                        LogSafeText(m_database->openError()));
        // With no other instance left the failed database is dropped, so the next Load builds a
        // new one from the path stored by then.
        if (--m_instances < 1) {
            m_instances = 0;
            delete m_database;
            m_database = nullptr;
        }
        return false;
    }
    auto *worker = new UserSpur(instanceId, this);
    if (QWidget *window = m_windows.value(id))
        connect(worker, &UserSpur::signal_setWindowTitle, window, &QWidget::setWindowTitle);
    m_workers.insert(id, worker);
    qCDebug(lcGlobal()).noquote() << head(id) << "finished loading instance..";
    return PluginInterface::Load(id, instanceId, arguments);
}

bool GlobalP::Unload(UNIQUID id)
{
    qCDebug(lcGlobal()).noquote() << head(id);
    getJorvCloud()->DirectMessage(tr("Global Instance Killed %1").arg(id));
    // The worker goes before the database, because the tags it publishes use that database.
    delete m_workers.take(id);
    if (--m_instances < 1) {
        m_instances = 0;
        delete m_database;
        m_database = nullptr;
    }
    return true;
}

} // namespace jvl
