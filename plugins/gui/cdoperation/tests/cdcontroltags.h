#ifndef CDOPERATION_CDCONTROLTAGS_H
#define CDOPERATION_CDCONTROLTAGS_H

// The tags of a CD control instance that the operation form binds, with the shapes and
// initial values the CD control publishes them with (its default sizes: 10 zones, 100
// databoxes). The one list every test of the form publishes.

#include <jorvguitest/fakepublisher.h>

#include <QtCore/QList>
#include <QtCore/QStringList>

namespace cdoptest {

constexpr int Zones = 10;
constexpr int Databoxes = 100;
constexpr int StatisticsEntries = 13;
constexpr int StoredProfiles = 20;

QList<guitest::FakeTag> cdControlTags();
// n copies of a value.
JorvVArray filled(int n, const QVariant &value);
QStringList cdControlTagSuffixes();

} // namespace cdoptest

#endif // CDOPERATION_CDCONTROLTAGS_H
