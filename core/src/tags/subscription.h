#ifndef JORV_SUBSCRIPTION_H
#define JORV_SUBSCRIPTION_H

#include <jorvcore/jorv3core_global.h>
#include <jorvcore/tags/subscriberabstract.h>

namespace jvl {

class PluginInterface;

// A plug-in's interest in a tag by name. Joins its plug-in's list at construction and
// is filed in the cloud by Subscribe; the destructor leaves both.
class JORV3CORE_EXPORT Subscription : public SubscriberAbstract
{
    Q_OBJECT
public:
    Subscription(PluginInterface *plugin, QString name, int index = 0, int count = 0,
                 QObject *parent = nullptr);
    ~Subscription() override;

    // "NULL" becomes "Sub N/A"; then registers with the cloud, which connects the master
    // of the name, if any, and delivers its current values before this returns, in the
    // calling thread.
    void Subscribe(QVariant userData) override;
    PluginInterface *getPluginParent();

private:
    PluginInterface *m_plugin;
};

} // namespace jvl

#endif // JORV_SUBSCRIPTION_H
