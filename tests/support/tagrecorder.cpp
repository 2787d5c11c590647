#include "tagrecorder.h"

#include <jorvcore/tags/subscription.h>

namespace jvl {
namespace test {

TagRecorder::TagRecorder(const QString &name) : m_subscription(std::make_unique<Subscription>(nullptr, name))
{
    connect(m_subscription.get(), &SubscriberAbstract::UserAllUpdatesSignal, this,
            [this](const QString &, const JorvVArray &values, int index, const QVariant &updater) {
                m_updates.append(Update{index, values, updater});
            });
    m_subscription->Subscribe(QStringLiteral("recorder"));
}

TagRecorder::~TagRecorder() = default;

} // namespace test
} // namespace jvl
