#include <jorvcore/plugins/pluginloader.h>

#include <jorvcore/base/corelogging.h>
#include <jorvcore/base/logtext.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace jvl {

namespace {

// Plug-ins are built into a folder beside the programs' folder (bin/ and plugins/).
void addDefaultPluginFolder()
{
    if (!QCoreApplication::instance())
        return;
    const QString folder =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../plugins"));
    if (QFileInfo(folder).isDir() && !QCoreApplication::libraryPaths().contains(folder))
        QCoreApplication::addLibraryPath(folder);
}

} // namespace

QString PluginLoader::ResolveFileName(const QString &fileName)
{
    if (fileName.isEmpty())
        return QString();
    const QFileInfo given(fileName);
    if (given.isFile())
        return QDir::cleanPath(given.absoluteFilePath());
    if (given.isAbsolute())
        return QString();

    addDefaultPluginFolder();
    // A directory part of the name is kept below each library path, as Qt's loader does.
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    const QString directory = fileName.left(slash + 1);
    const QString base = fileName.mid(slash + 1);
#if defined(Q_OS_WIN)
    const QStringList suffixes = {QString(), QStringLiteral(".dll")};
#elif defined(Q_OS_MACOS)
    const QStringList suffixes = {QString(), QStringLiteral(".dylib"), QStringLiteral(".bundle"),
                                  QStringLiteral(".so")};
#else
    const QStringList suffixes = {QString(), QStringLiteral(".so")};
#endif
    for (const QString &path : QCoreApplication::libraryPaths()) {
        for (const QString &prefix : {QString(), QStringLiteral("lib")}) {
            for (const QString &suffix : suffixes) {
                const QFileInfo candidate(path + QLatin1Char('/') + directory + prefix + base + suffix);
                if (candidate.isFile())
                    return QDir::cleanPath(candidate.absoluteFilePath());
            }
        }
    }
    return QString();
}

PluginLoader::PluginLoader(QString instanceId, QString fileName, QStringList arguments, QObject *parent)
    : QPluginLoader(parent)
    , m_fileName(fileName)
    , m_instanceId(instanceId)
    , m_arguments(arguments)
    , m_uniqueId(-1)
{
    addDefaultPluginFolder();
    // A name that finds no file goes to Qt as given, whose error text then names it.
    const QString found = ResolveFileName(fileName);
    setFileName(found.isEmpty() ? fileName : found);
    m_uniqueId = UNIQUID(PropagateCloudInstance(nullptr)->getNextUNIQUID());
}

PluginLoader::~PluginLoader() = default;

PluginInterface *PluginLoader::pluginInterface()
{
    return qobject_cast<PluginInterface *>(instance());
}

void PluginLoader::LoadRun()
{
    if (m_begun) {
        qCWarning(lcPlugins).noquote() << "PluginLoader: instance" << m_uniqueId << "of" << LogSafeText(m_fileName)
                             << "is already running; LoadRun ignored";
        return;
    }
    // Said before the library is opened: a damaged file can kill the process in the
    // dynamic loader, and the last line of the log must name it.
    if (!isLoaded())
        qCInfo(lcPlugins).noquote() << "PluginLoader: loading" << LogSafeText(m_fileName) << "as" << LogSafeText(m_instanceId);
    PluginInterface *root = pluginInterface();
    if (!root)
        return;
    root->SetLocalPluginFileName(QPluginLoader::fileName());
    m_begun = true;
    root->Begin(m_uniqueId, m_instanceId, m_arguments);
}

void PluginLoader::Unload()
{
    if (!m_begun)
        return;
    PluginInterface *root = pluginInterface();
    if (!root)
        return;
    m_begun = false;
    root->End(m_uniqueId);
    if (root->getNumberOfInstances() == 0) {
        // End stopped the thread; a thread that still runs here was never begun by any
        // loader, and deleting a running QThread aborts the process.
        if (root->isRunning()) {
            root->quit();
            root->wait();
        }
        delete root;
    }
}

void PluginLoader::DeleteLoader(PluginLoader *loader)
{
    if (!loader)
        return;
    loader->Unload();
    delete loader;
}

QString PluginLoader::PluginNameFromFilename(const QString &path)
{
    const int separator = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString file = path.mid(separator + 1);
    const int suffix = file.lastIndexOf(QLatin1Char('.'));
    QString name = suffix >= 0 ? file.left(suffix) : file;
    if (name.startsWith(QLatin1String("jorv3")))
        name.remove(0, 5);
    return name;
}

QStringList PluginLoader::GetArguments() const
{
    return m_arguments;
}

QString PluginLoader::GetFileName() const
{
    return m_fileName;
}

QString PluginLoader::GetInstanceID() const
{
    return m_instanceId;
}

UNIQUID PluginLoader::GetUniqueID() const
{
    return m_uniqueId;
}

} // namespace jvl
