/*
 * Ties a driver plug-in's run to the scope of a test: seed the instance's database, load it, then
 * work with its tags until the returned pointer is reset or goes out of scope and its deleter
 * unloads the plug-in.
 */
#include "actuatortestfixture.h"

#include <jorvlib/instanceseed.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>

namespace jvl {
namespace test {

ActuatorTestFixture::ActuatorTestFixture(const QString &pluginFolder)
{
    QCoreApplication::addLibraryPath(pluginFolder);
}

bool ActuatorTestFixture::seedTag(const QString &instance, const QString &pluginName, const QString &suffix,
                                  const JorvVArray &values)
{
    return vtype3::SeedTagValues(databaseFile(instance, pluginName), suffix, values);
}

LoadedPlugin ActuatorTestFixture::load(const QString &instance, const QString &pluginFile,
                                       const QStringList &arguments)
{
    LoadedPlugin loader(new PluginLoader(instance, pluginFile, arguments));
    loader->LoadRun();
    return loader;
}

void PluginUnloader::operator()(PluginLoader *loader) const
{
    // unique_ptr calls this for a non-null pointer only, so loader needs no check here.
    loader->Unload();
    delete loader;
}

quint16 ActuatorTestFixture::freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // The listener closes on return, which frees the number for the simulator to bind.
    return server.serverPort();
}

bool ActuatorTestFixture::waitUntilStill(const QString &name, int quietMs, int timeoutMs)
{
    QElapsedTimer total;
    total.start();
    QElapsedTimer still;
    still.start();
    QVariant last = value(name);
    while (total.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
        const QVariant now = value(name);
        if (now != last) {
            last = now;
            // Each change restarts the quiet period: with quietMs 300, a change after 250 ms moves
            // the earliest success to about 550 ms.
            still.start();
        } else if (still.elapsed() >= quietMs) {
            return true;
        }
    }
    return false;
}

} // namespace test
} // namespace jvl
