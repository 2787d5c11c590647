#ifndef JORV_RETAIN_H
#define JORV_RETAIN_H

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/jorv3core_global.h>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>

namespace jvl {

class Subscription;

// The retained-value store of a process: keeps the values of tags across restarts. This
// base stores nothing; PersistenceSettingRetention keeps them in an ini file. A process
// installs at most one store in its cloud (CloudInstance::SetWarmStorage); the cloud does
// not own it.
//
// Tracking: TrackValues files a subscription of its own per name; every update of that
// tag then stores the tag's whole array (WriteValues with the tracking subscription). The
// tracking subscriptions live in the thread that called TrackValues; call TrackValues and
// RemoveTracking from one thread.
class JORV3CORE_EXPORT Retain : public QObject
{
    Q_OBJECT
public:
    explicit Retain(QObject *parent = nullptr);
    // Forgets the tracked names; the tracking subscriptions are not deleted here.
    ~Retain() override;

    // The store's key of a tag name: every "." and "/" becomes "_".
    virtual QString MangledKey(QString name);
    // Replaces values by the stored ones; false (values untouched) when none are stored.
    virtual bool ReadValues(QString name, JorvVArray &values);
    // Asks the subscription's publication to take the stored values; false when none.
    virtual bool ReadValues(Subscription *subscription);
    virtual bool RemoveTracking(Subscription *subscription);
    virtual bool TrackValues(Subscription *subscription);
    virtual void WriteValues(QString name, JorvVArray values);
    virtual void WriteValues(Subscription *subscription);

    // Element by element, in index order, keeping every element (invalid ones too).
    static QVariantList ConvertToQVariantList(const JorvVArray &values);
    static JorvVArray ConvertToJorvVAarray(QVariantList &list);

public slots:
    void SlotNamedEventOccured(QString name, qint16 index, qint16 count, QVariant source);

private:
    QHash<QString, Subscription *> m_tracked;
};

} // namespace jvl

#endif // JORV_RETAIN_H
