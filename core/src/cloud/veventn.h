#ifndef JORV_VEVENTN_H
#define JORV_VEVENTN_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace jvl {

// A named event flag any plug-in can raise and any other can watch. The cloud creates
// and owns the flags (CloudInstance::getEventFlag); callers never delete one. Every
// operation may be called from any thread; SignalEvent is emitted in the raising thread.
class JORV3CORE_EXPORT VEventN : public QObject
{
    Q_OBJECT
public:
    VEventN(QString name, QObject *parent = nullptr);
    VEventN(QString name, QVariant value, QObject *parent = nullptr);
    ~VEventN() override;

    QString text();
    QVariant value();
    // Stores the value, then emits SignalEvent(text(), value()).
    void FlagEvent(QVariant value);

signals:
    void SignalEvent(const QString &flagName, const QVariant &flagCondition);

private:
    QMutex m_nameLock;
    QString m_name;
    QMutex m_valueLock;
    QVariant m_value;
};

} // namespace jvl

#endif // JORV_VEVENTN_H
