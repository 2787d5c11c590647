/*
 * Reads tags by name directly from the cloud instance, without a subscription, and writes them
 * through a short-lived one.
 */
#include "cloudtags.h"

#include <jorvcore/base/sper.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/tags/subscription.h>

namespace jvl {
namespace test {
namespace cloudtags {

bool published(const QString &name)
{
    JorvVArray values;
    // The call's success alone decides and the values are dropped, whereas
    // PluginHarness::published also asks for at least one value.
    return PropagateCloudInstance()->RequestData(values, name, 0, 0);
}

JorvVArray values(const QString &name)
{
    JorvVArray values;
    PropagateCloudInstance()->RequestData(values, name, 0, 0);
    return values;
}

QVariant value(const QString &name, int index)
{
    JorvVArray values;
    // One value is requested from index on, so it sits at 0 in the answer; a failed or empty
    // request gives an invalid QVariant.
    if (!PropagateCloudInstance()->RequestData(values, name, index, 1) || values.isEmpty())
        return QVariant();
    return values.at(0);
}

QVariantList list(const QString &name)
{
    return ToList(values(name));
}

UserDataProperty property(const QString &name)
{
    QList<Sper> names;
    PropagateCloudInstance()->getAllPublicationNameInfo(names);
    for (const Sper &sper : names) {
        if (sper.name == name)
            return sper.property;
    }
    // An unknown name gives a default-constructed property.
    return UserDataProperty();
}

void write(const QString &name, int index, const JorvVArray &values)
{
    Subscription client(nullptr, name);
    client.Subscribe(QStringLiteral("test client"));
    // RequestUpdate gets an array of its own, so the caller's const values stay untouched.
    JorvVArray copy = values;
    client.RequestUpdate(copy, index);
}

} // namespace cloudtags

QVariantList ToList(const JorvVArray &values)
{
    QVariantList list;
    for (const QVariant &value : values)
        list.append(value);
    return list;
}

JorvVArray ToArray(const QVariantList &list)
{
    JorvVArray values;
    for (const QVariant &value : list)
        values.append(value);
    return values;
}

} // namespace test
} // namespace jvl
