#ifndef JORV_TAGSERVICES_P_H
#define JORV_TAGSERVICES_P_H

// What the tags need from the folders above them; not a public header. The tags include
// none of those folders: each implements its part and installs it when the library is
// loaded (the cloud the registry, the delivery unit the sender, the plug-in base the
// owner lists).

#include <jorvcore/base/installed_p.h>
#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/pbtype.h>

QT_BEGIN_NAMESPACE
class QString;
class QVariant;
QT_END_NAMESPACE

namespace jvl {

class PluginInterface;
class Publication;
class Retain;
class SafeStorage;
class Subscription;

namespace Internal {

// The registry that files tags by name (CloudInstance, the process-wide one, created on
// first use).
class TagRegistry : public Installed<TagRegistry>
{
public:
    virtual long NewEntryId() = 0;
    virtual PBTYPE Register(Publication *publication) = 0;
    virtual void Unregister(const QString &name, Publication *publication) = 0;
    virtual bool Register(Subscription *subscription) = 0;
    virtual bool Unregister(const QString &name, Subscription *subscription) = 0;
    // The process's retained-value store, or null.
    virtual Retain *WarmStorage() = 0;

protected:
    ~TagRegistry() = default;
};

// Stores a publication's update and sends it to the subscriptions (Delivery::SendUpdate).
class UpdateSender : public Installed<UpdateSender>
{
public:
    virtual int SendUpdate(Publication *publication, SafeStorage &store, PLUGINID pluginId,
                           JORVID entryId, JorvVArray &values, int index,
                           const QVariant &userData) = 0;

protected:
    ~UpdateSender() = default;
};

// The lists of the plug-in that owns a tag (PluginInterface::AddObject and RemoveObject).
// Called in the thread that constructs or destroys the tag; a root object that is gone
// already (the tag was swept and outlived its plug-in) is left alone.
class TagOwner : public Installed<TagOwner>
{
public:
    virtual void Adopt(PluginInterface *plugin, Publication *publication) = 0;
    virtual void Adopt(PluginInterface *plugin, Subscription *subscription) = 0;
    virtual void Release(PluginInterface *plugin, Publication *publication) = 0;
    virtual void Release(PluginInterface *plugin, Subscription *subscription) = 0;
    // The plug-in id a tag of this root object takes; -1 when the root object is gone.
    virtual PLUGINID PluginIdOf(PluginInterface *plugin) = 0;

protected:
    ~TagOwner() = default;
};

} // namespace Internal
} // namespace jvl

#endif // JORV_TAGSERVICES_P_H
