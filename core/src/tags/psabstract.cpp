/*
 * Holds the state common to the tag classes: name, type, data property and an ordered list of
 * update hooks. The data requests, count and index are neutral defaults that return 0. Name, type
 * and property are each guarded on their own, the hooks have their own mutex, and lock and unlock
 * expose a separate recursive one that none of the methods here take.
 */
#include <jorvcore/tags/psabstract.h>

#include <jorvcore/base/guarded_p.h>
#include <jorvcore/tags/updatector.h>

#include <QtCore/QMutex>
#include <QtCore/QVector>

#include <atomic>

namespace jvl {

class PSAbstractPrivate
{
public:
    QRecursiveMutex objectLock;
    Internal::Guarded<QString> name;
    Internal::Guarded<PSAbstract::Type> type;
    Internal::Guarded<UserDataProperty> property;
    mutable QMutex hookLock;
    QVector<UpdateCtor *> hooks;
    // Lets the update path skip the hook lock while no hook is attached.
    std::atomic<int> hookCount{0};
};

PSAbstract::PSAbstract(PluginInterface *plugin, PSAbstract::Type type, QString name)
    : d(new PSAbstractPrivate)
{
    Q_UNUSED(plugin);
    d->type.set(type);
    d->name.set(name);
}

PSAbstract::~PSAbstract()
{
    // The hooks are held as plain pointers, so those still attached are not deleted here.
    delete d;
}

void PSAbstract::lock()
{
    d->objectLock.lock();
}

void PSAbstract::unlock()
{
    d->objectLock.unlock();
}

void PSAbstract::addUpdateCtor(UpdateCtor *hook)
{
    if (!hook)
        return;
    QMutexLocker locker(&d->hookLock);
    // Adding a hook twice does not run it twice, but moves it to the end: with A, B attached,
    // adding A again gives B, A.
    d->hooks.removeAll(hook);
    hook->setParent(this);
    d->hooks.append(hook);
    d->hookCount.store(d->hooks.size());
}

void PSAbstract::removeUpdateCtor(UpdateCtor *hook)
{
    if (!hook)
        return;
    // Waits for a running pass over the hooks to end; once this returns, the removed hook is no
    // longer called from here.
    QMutexLocker locker(&d->hookLock);
    d->hooks.removeAll(hook);
    d->hookCount.store(d->hooks.size());
}

PSAbstract::Type PSAbstract::type()
{
    return d->type.get();
}

QString PSAbstract::getName()
{
    return d->name.get();
}

int PSAbstract::RequestData(QVariant &value, int index)
{
    Q_UNUSED(value);
    Q_UNUSED(index);
    return 0;
}

int PSAbstract::RequestData(JorvVArray &values, int index, int count)
{
    Q_UNUSED(values);
    Q_UNUSED(index);
    Q_UNUSED(count);
    return 0;
}

UserDataProperty PSAbstract::getDataProperty()
{
    return d->property.get();
}

void PSAbstract::setDataProperty(UserDataProperty property)
{
    d->property.set(property);
}

int PSAbstract::getCount()
{
    return 0;
}

int PSAbstract::getIndex()
{
    return 0;
}

void PSAbstract::pre_update(JorvVArray &values, int index, QVariant &userData)
{
    if (d->hookCount.load() == 0)
        return;
    // Held while the hooks run, in the order they were attached, and not recursive: a hook must
    // not add or remove hooks on this same object, or it would block on itself. Each hook sees the
    // changes made by the ones before it.
    QMutexLocker locker(&d->hookLock);
    for (UpdateCtor *hook : qAsConst(d->hooks))
        hook->preUpdate(values, index, userData);
}

void PSAbstract::post_update(JorvVArray &values, int index, QVariant &userData)
{
    if (d->hookCount.load() == 0)
        return;
    QMutexLocker locker(&d->hookLock);
    for (UpdateCtor *hook : qAsConst(d->hooks))
        hook->postUpdate(values, index, userData);
}

void PSAbstract::setName(const QString &name)
{
    d->name.set(name);
}

bool PSAbstract::hasUpdateCtorsAttached() const
{
    return d->hookCount.load() != 0;
}

} // namespace jvl
