#ifndef JORV_GUITEST_CDCONTROLTAGS_H
#define JORV_GUITEST_CDCONTROLTAGS_H

// The tags of a CD control instance that the CD forms bind, with the shapes and initial
// values the CD control publishes them with (its default sizes: 10 zones, 100 databoxes,
// one grade entry, one model of each kind). The one list every CD form test publishes.

#include <jorvguitest/fakepublisher.h>

#include <QtCore/QList>
#include <QtCore/QStringList>

namespace guitest {
namespace cd {

constexpr int Zones = 10;
constexpr int Databoxes = 100;
constexpr int StatisticsEntries = 13;
constexpr int StoredProfiles = 20;
constexpr int ResponsePoints = 101;
constexpr int CorrelationSize = 21;
constexpr int TrendEntries = 480;

// The forms that bind CD control tags; a tag may be bound by both.
enum class Form { Operation = 1, Tuning = 2 };

// Every tag either form binds.
QList<FakeTag> tags();
// The suffixes of the tags the form binds, in list order.
QStringList suffixes(Form form);
// The full names of the tags the form binds under an instance name, sorted.
QStringList tagNames(Form form, const QString &instance);
// n copies of a value.
JorvVArray filled(int n, const QVariant &value);

} // namespace cd
} // namespace guitest

#endif // JORV_GUITEST_CDCONTROLTAGS_H
