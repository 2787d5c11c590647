#include "cdcontrol.h"

#include "cdcontrolinstance.h"

#include <jorvcore/jorvsettings.h>

#include <QtCore/QDebug>
#include <QtCore/QThread>

namespace cdcontrol {

namespace {

// Runs work in the thread and waits for it; the thread must be running.
template <typename Work>
void RunInThread(QThread *thread, Work work)
{
    auto *context = new QObject;
    context->moveToThread(thread);
    QMetaObject::invokeMethod(context, std::move(work), Qt::BlockingQueuedConnection);
    context->deleteLater();
}

} // namespace

CdControl::CdControl() : jvl::PluginInterface(true)
{
    qDebug().noquote() << "cdcontrol:" << "constructing plugin..";
}

CdControl::~CdControl()
{
    qDebug().noquote() << "cdcontrol:" << "destructing plugin..";
}

const QString CdControl::RequestLocalPluginDesc()
{
    return tr("General CD Controller");
}

bool CdControl::Load(UNIQUID id, QString instance, QStringList arguments)
{
    qDebug().noquote() << "cdcontrol:" << QStringLiteral("loading plugin instance <%1>").arg(instance);
    QMutexLocker locker(&m_instanceMutex);
    // The instance id names the instance database: refuse one that could reach
    // outside the storage directory.
    if (!jvl::IsSafeFileNamePart(instance)) {
        qWarning().noquote() << "cdcontrol:"
                             << QStringLiteral("*** refused plugin instance <%1>: its name is not a valid file name ***")
                                    .arg(instance);
        return false;
    }
    bool ownThread = false;
    for (const QString &argument : qAsConst(arguments))
        ownThread = ownThread || argument.contains(QLatin1String("--mt"));

    if (ownThread) {
        auto *thread = new QThread;
        thread->start(QThread::InheritPriority);
        CdControlInstance *created = nullptr;
        RunInThread(thread, [&created, this, instance] {
            created = new CdControlInstance(this, instance, nullptr);
        });
        m_instances.insert(id, qMakePair(thread, created));
    } else {
        m_instances.insert(id, qMakePair(static_cast<QThread *>(nullptr),
                                         new CdControlInstance(this, instance, nullptr)));
    }
    return jvl::PluginInterface::Load(id, instance, arguments);
}

bool CdControl::Unload(UNIQUID id)
{
    const auto found = m_instances.constFind(id);
    if (found == m_instances.constEnd()) {
        m_instances.remove(id);
        return true;
    }
    QThread *thread = found->first;
    CdControlInstance *instance = found->second;
    qDebug().noquote() << "cdcontrol:"
                       << QStringLiteral("unloading plugin instance <%1>").arg(instance->InstanceName());
    if (thread) {
        // The instance's tags, timers and subscriptions belong to its thread: they are
        // stopped and freed there before the thread ends.
        RunInThread(thread, [instance] { delete instance; });
        QThread::msleep(100);
        thread->quit();
        thread->wait();
        delete thread;
    } else {
        delete instance;
    }
    m_instances.remove(id);
    return true;
}

} // namespace cdcontrol
