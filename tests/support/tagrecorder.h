#ifndef JORV_TESTSUPPORT_TAGRECORDER_H
#define JORV_TESTSUPPORT_TAGRECORDER_H

// Every update of one tag that reaches a subscription in the test's thread, the initial
// values at subscription included.

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QVariant>

#include <memory>

namespace jvl {
class Subscription;

namespace test {

class TagRecorder : public QObject
{
    Q_OBJECT

public:
    struct Update
    {
        int index;
        JorvVArray values;
        QVariant updater;
    };

    explicit TagRecorder(const QString &name);
    ~TagRecorder() override;

    const QList<Update> &updates() const { return m_updates; }
    void clear() { m_updates.clear(); }

private:
    std::unique_ptr<Subscription> m_subscription;
    QList<Update> m_updates;
};

} // namespace test
} // namespace jvl

#endif // JORV_TESTSUPPORT_TAGRECORDER_H
