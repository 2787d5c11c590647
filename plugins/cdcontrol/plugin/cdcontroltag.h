#ifndef CDCONTROL_CDCONTROLTAG_H
#define CDCONTROL_CDCONTROLTAG_H

// One tag of a CD control instance described as data: its suffix, value type, shape,
// initial value, range, description text, creation kind and the handler that takes
// writes. Each group of tags keeps a table of these in a file of its own
// (tags_<group>.cpp) and lists it in taggroups.cpp; the instance creates, connects and
// primes every tag of the tables in the order they are listed.

#include <jorvcore/jorvids.h>
#include <jorvcore/jorvvarray.h>
#include <jorvcore/userdataproperty.h>

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace jvl {
class BridgePublication;
class PluginInterface;
namespace vtype3 {
class JorvDBThread3;
}
} // namespace jvl

namespace cdcontrol {

class CdControlInstance;

// The handlers of one group of tags: a specialisation per group, in the group's own
// file, whose static members take the group's updates. Friend of the instance.
template <typename Group>
struct TagGroup;

// How a tag keeps its values across restarts and whether others may write it.
enum class TagKind {
    StoredConfiguration,  // record and values restored at start, every change stored
    StoredResizable,      // as above; a changed shape rewrites record and values from the initial array
    Volatile,             // starts from its initial value at every start; writes are taken
    Listing,              // as volatile, and writes by others are refused
};

// Which updates of the tag reach its handler.
enum class TagSignal {
    WriteRequest,  // RequestedUpdateCompleted: accepted writes of other parties only
    EveryUpdate,   // NotifyUpdatePluginsSignal: every update, the instance's own included
};

// What a scalar handler does with a written value that does not convert or lies out of
// its range.
enum class Refusal {
    KeepAndRepublish,  // the held value stays (the fallback when it is out of range itself)
                       // and is published back, so the writer sees the write undone
    Keep,              // the held value stays (or the fallback); nothing is published
    Ignore,            // the held value stays as it is; the tag shows what was written
};

// A count known at start of which a tag's columns or rows are a multiple.
enum class TagUnit {
    One, Zones, HalfZones, Databoxes, Controls, GradeEntries,
    GeneralModels, ResponseModels, MappingModels,  // the grade model counts at creation
};

struct TagExtent
{
    int times = 1;
    TagUnit unit = TagUnit::One;
    int plus = 0;  // added to the multiple
};

// Inclusive bounds of a scalar setting with its fallback; unset when minimum > maximum.
struct TagRange
{
    double minimum = 1.0;
    double maximum = 0.0;
    QVariant fallback;
    Refusal refusal = Refusal::KeepAndRepublish;

    bool isSet() const { return minimum <= maximum; }
    bool contains(double value) const { return value >= minimum && value <= maximum; }
};

struct TagSpec;

// One update that reached a tag's handler. For a write request the count is the number
// of values written and the ids are 0.
struct TagUpdate
{
    const TagSpec &spec;
    jvl::BridgePublication *tag;
    PLUGINID pluginId;
    JORVID entryId;
    const JorvVArray &values;
    int index;
    int count;
    const QVariant &updater;
};

using TagHandler = void (*)(CdControlInstance &, const TagUpdate &);
// The initial value taken from the instance (normally the engine's current value).
using TagInitial = QVariant (*)(const CdControlInstance &);
// Initial values element by element, taken from the instance; elements it does not give
// keep the initial value.
using TagInitialValues = JorvVArray (*)(const CdControlInstance &);

// Log level of a handler that writes its own "update request" line.
constexpr int kHandlerLogs = -1;

struct TagSpec
{
    // A one-value tag without handler, global, one row.
    TagSpec(const char *suffix, TagKind kind, QMetaType::Type type, QVariant initial,
            const char *description);

    TagSpec &columns(int times, TagUnit unit = TagUnit::One, int plus = 0);
    TagSpec &rows(int times, TagUnit unit = TagUnit::One);
    // The initial value comes from the instance when the tag is created.
    TagSpec &initialFrom(TagInitial from);
    // The initial values come element by element from the instance.
    TagSpec &initialValues(TagInitialValues from);
    TagSpec &range(double minimum, double maximum, QVariant fallback,
                   Refusal refusal = Refusal::KeepAndRepublish);
    // The handler, the update it listens to and the verbose level from which the
    // "update request" line is written (kHandlerLogs: the handler writes it).
    TagSpec &handler(TagHandler handler, TagSignal signal = TagSignal::WriteRequest,
                     int logLevel = 1);
    // A volatile tag whose handler also runs once at creation with its initial values
    // (stored tags with a handler always do).
    TagSpec &primed();
    // Runs once right after the tag was created, with the values it starts with (index
    // 0), whether or not it has a handler: how the start routine takes a tag that no
    // later write may change.
    TagSpec &created(TagHandler handler);

    const char *suffix;
    TagKind kind;
    QMetaType::Type type;
    QVariant initial;
    const char *description;  // untranslated; tr() context "cdcontrol::CdControl"
    TagExtent columnExtent;
    TagExtent rowExtent;
    TagInitial initialSource = nullptr;
    TagInitialValues initialValuesSource = nullptr;
    TagRange valueRange;
    TagHandler updateHandler = nullptr;
    TagSignal updateSignal = TagSignal::WriteRequest;
    int updateLogLevel = 1;
    bool primedAtCreation = false;
    TagHandler createdHandler = nullptr;
};

// A table of tags in creation order.
struct TagTable
{
    const TagSpec *specs;
    int count;
};

template <int N>
constexpr TagTable MakeTagTable(const TagSpec (&specs)[N])
{
    return TagTable{specs, N};
}

// Where a new tag is filed: the owning plug-in, the instance database and the instance
// name that prefixes every suffix.
struct TagOwner
{
    jvl::PluginInterface *plugin = nullptr;
    jvl::vtype3::JorvDBThread3 *database = nullptr;
    QString instanceName;
};

// The translated description of a spec (context of the plug-in class).
QString TagDescription(const char *text);

// Builds the record and the initial array (columns x rows copies of the initial value,
// overwritten by the elements of initialValues that fit) and constructs the bridge publication with the flags and actions of the kind. The
// array passed in comes back holding the values the tag starts with (restored ones for
// a stored tag). Null when the tag could not be published.
jvl::BridgePublication *CreateTag(const TagOwner &owner, const TagSpec &spec, int columns,
                                  int rows, const QVariant &initial, JorvVArray &values,
                                  const JorvVArray &initialValues = JorvVArray());

} // namespace cdcontrol

#endif // CDCONTROL_CDCONTROLTAG_H
