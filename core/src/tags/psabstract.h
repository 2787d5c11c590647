#ifndef JORV_PSABSTRACT_H
#define JORV_PSABSTRACT_H

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>
#include <jorvcore/jorv3core_global.h>

#include <QtCore/QString>
#include <QtCore/QVariant>

namespace jvl {

class PluginInterface;
class UpdateCtor;
class PSAbstractPrivate;

// The plain base shared by publications and subscriptions: name, kind, data property
// and the update hooks. Always the second base of a QObject class. The guarded fields
// may be read and written from any thread.
class JORV3CORE_EXPORT PSAbstract
{
public:
    enum Type { Publisher = 1, Subscriber = 2 };

    // The plug-in is accepted and not kept; derived classes keep their own.
    PSAbstract(PluginInterface *plugin, PSAbstract::Type type, QString name);
    // Does not detach the hooks: they must be destroyed or detached first.
    virtual ~PSAbstract();

    // An object lock for callers that bracket several operations; the core never takes it.
    void lock();
    void unlock();

    // A hook is in the list at most once, at the end; null is ignored. Hooks are not owned.
    void addUpdateCtor(UpdateCtor *hook);
    void removeUpdateCtor(UpdateCtor *hook);

    virtual PSAbstract::Type type();
    virtual QString getName();
    virtual int RequestData(QVariant &value, int index);
    virtual int RequestData(JorvVArray &values, int index, int count);
    virtual UserDataProperty getDataProperty();
    virtual void setDataProperty(UserDataProperty property);
    virtual int getCount();
    virtual int getIndex();
    // Run the hooks in attach order under the hook lock, in the calling thread; each
    // hook sees the changes of those before it. A hook must not attach or detach hooks
    // of this object nor start another update of it.
    virtual void pre_update(JorvVArray &values, int index, QVariant &userData);
    virtual void post_update(JorvVArray &values, int index, QVariant &userData);

    // True when at least one hook is attached.
    bool hasUpdateCtorsAttached() const;

protected:
    void setName(const QString &name);

private:
    Q_DISABLE_COPY(PSAbstract)
    PSAbstractPrivate *d;
};

} // namespace jvl

#endif // JORV_PSABSTRACT_H
