#ifndef JORV_TESTSUPPORT_CLOUDTAGS_H
#define JORV_TESTSUPPORT_CLOUDTAGS_H

// A client's view of the cloud, read straight from the registry (the master's values as
// stored now, no subscription), and a client's write request.

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>

#include <QtCore/QVariantList>

namespace jvl {
namespace test {
namespace cloudtags {

bool published(const QString &name);
JorvVArray values(const QString &name);
QVariant value(const QString &name, int index = 0);
QVariantList list(const QString &name);
// The tag's description, shape and type as the cloud's name table holds them.
UserDataProperty property(const QString &name);
// A write request (RequestUpdate) through a subscription of its own, made for it.
void write(const QString &name, int index, const JorvVArray &values);

} // namespace cloudtags

QVariantList ToList(const JorvVArray &values);
JorvVArray ToArray(const QVariantList &list);

} // namespace test
} // namespace jvl

#endif // JORV_TESTSUPPORT_CLOUDTAGS_H
