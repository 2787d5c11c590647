#ifndef JORV_TAGTABLE_H
#define JORV_TAGTABLE_H

// A driver's tags described as data: suffix, value type, shape, initial value, range,
// description, storage kind and the handler that takes updates. A driver keeps its tags in
// static tables of TagSpecFor<Instance> (one table per group of tags) and has its
// DriverInstance create, connect and prime every tag of a table in the order listed.

#include <jorvlib/elementconversions.h>
#include <jorvlib/jorv3lib_global.h>

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <type_traits>

namespace jvl {

class BridgePublication;
class DriverInstance;
class PluginInterface;
namespace vtype3 {
class JorvDBThread3;
}

// How a tag keeps its values across restarts and whether others may write it.
enum class TagKind {
    StoredConfiguration,  // record and values restored at start, every change stored
    StoredResizable,      // as above; a changed shape rewrites record and values from the initial array
    Volatile,             // starts from its initial value at every start; writes are taken
    Listing,              // as volatile, and writes by others are refused
    RestoredOnly,         // restored as StoredResizable, later changes not stored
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
    Fallback,          // any value that converts is taken; a held value out of range becomes
                       // the fallback, logged and published with the user data "publisher"
};

// Whether the handler runs once at creation with the values the tag starts with.
enum class TagPriming {
    Restored,  // when the kind restores values (stored and restored-only kinds)
    Always,
    Never,
};

// A count known at start of which a tag's columns or rows are a multiple. Unit 0 is one;
// every other unit is a key of the driver's own (an enum whose 0 means one), resolved by
// DriverInstance::TagUnitCount.
constexpr int kTagUnitOne = 0;

struct TagExtent
{
    int times = 1;
    int unit = kTagUnitOne;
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
    BridgePublication *tag;
    PLUGINID pluginId;
    JORVID entryId;
    const JorvVArray &values;
    int index;
    int count;
    const QVariant &updater;

    // A scalar write: exactly one value, at index 0.
    bool oneValueAtStart() const { return index == 0 && values.size() == 1 && count == 1; }
};

// A switch setting: one value at index 0 of any kind, taken as a bool without a check;
// nothing is published back.
inline void TakeSwitch(const TagUpdate &u, bool &held)
{
    if (u.oneValueAtStart())
        held = u.values.at(0).toBool();
}

// A plain function of one driver's instance class, called through the instance base: the
// tables stay data of one type for every driver, the functions keep their own class.
template <typename Signature>
class InstanceFunction;

template <typename R, typename Base, typename... Args>
class InstanceFunction<R(Base &, Args...)>
{
public:
    InstanceFunction() = default;

    template <typename Instance>
    static InstanceFunction of(R (*function)(Instance &, Args...))
    {
        static_assert(std::is_base_of<typename std::remove_const<Base>::type,
                                      typename std::remove_const<Instance>::type>::value,
                      "the function takes an instance of another class");
        InstanceFunction f;
        f.m_raw = reinterpret_cast<Raw>(function);
        f.m_call = [](Raw raw, Base &base, Args... args) -> R {
            return reinterpret_cast<R (*)(Instance &, Args...)>(raw)(static_cast<Instance &>(base),
                                                                      args...);
        };
        return f;
    }

    explicit operator bool() const { return m_raw != nullptr; }
    R operator()(Base &base, Args... args) const { return m_call(m_raw, base, args...); }

private:
    using Raw = void (*)();
    Raw m_raw = nullptr;
    R (*m_call)(Raw, Base &, Args...) = nullptr;
};

using TagHandler = InstanceFunction<void(DriverInstance &, const TagUpdate &)>;
// The initial value taken from the instance.
using TagInitial = InstanceFunction<QVariant(const DriverInstance &)>;
// Initial values element by element, taken from the instance; elements it does not give
// keep the initial value.
using TagInitialValues = InstanceFunction<JorvVArray(const DriverInstance &)>;

// Log level of a handler that writes its own "update request" line.
constexpr int kHandlerLogs = -1;

// One tag. Drivers write TagSpecFor<Instance>, whose setters take the instance's own
// functions; the fields are read by the instance base.
struct JORV3LIB_EXPORT TagSpec
{
    // A one-value tag without handler, global, one row. The description is untranslated;
    // the instance translates it in its context (DriverInstance::TranslationContext).
    TagSpec(const char *suffix, TagKind kind, QMetaType::Type type, QVariant initial,
            const char *description);

    const char *suffix;
    TagKind kind;
    QMetaType::Type type;
    QVariant initial;
    const char *description;
    TagExtent columnExtent;
    TagExtent rowExtent;
    TagInitial initialSource;
    TagInitialValues initialValuesSource;
    TagRange valueRange;
    TagHandler updateHandler;
    TagSignal updateSignal = TagSignal::WriteRequest;
    int updateLogLevel = 1;
    TagPriming priming = TagPriming::Restored;
    TagHandler createdHandler;
    bool positionLimited = false;
    // The field of the requests an element goes out in, as the tag holds it; null what: none.
    elements::WireField wireField;
    const char *wireFieldWhat = nullptr;
    // With a wire field: an element that is no number passes (see sentIn, leavingNonNumbers).
    bool wireFieldPassesNonNumbers = false;

    // Whether the kind restores values at start.
    bool restored() const;
    // Whether the handler runs once at creation.
    bool primedAtCreation() const;
};

template <typename Instance>
struct TagSpecFor : TagSpec
{
    using Handler = void (*)(Instance &, const TagUpdate &);
    using Initial = QVariant (*)(const Instance &);
    using InitialValues = JorvVArray (*)(const Instance &);

    TagSpecFor(const char *suffix, TagKind kind, QMetaType::Type type, QVariant initial,
               const char *description)
        : TagSpec(suffix, kind, type, std::move(initial), description)
    {
    }

    // Columns: times x the unit's count, plus plus. Unit: kTagUnitOne or a driver's key.
    template <typename Unit = int>
    TagSpecFor &columns(int times, Unit unit = Unit(), int plus = 0)
    {
        columnExtent = TagExtent{times, static_cast<int>(unit), plus};
        return *this;
    }
    template <typename Unit = int>
    TagSpecFor &rows(int times, Unit unit = Unit())
    {
        rowExtent = TagExtent{times, static_cast<int>(unit), 0};
        return *this;
    }
    // The initial value comes from the instance when the tag is created.
    TagSpecFor &initialFrom(Initial from)
    {
        initialSource = TagInitial::of(from);
        return *this;
    }
    // The initial values come element by element from the instance.
    TagSpecFor &initialValues(InitialValues from)
    {
        initialValuesSource = TagInitialValues::of(from);
        return *this;
    }
    TagSpecFor &range(double minimum, double maximum, QVariant fallback,
                      Refusal refusal = Refusal::KeepAndRepublish)
    {
        valueRange = TagRange{minimum, maximum, std::move(fallback), refusal};
        return *this;
    }
    // The handler, the update it listens to and the verbose level from which the
    // "update request" line is written (kHandlerLogs: the handler writes it).
    TagSpecFor &handler(Handler handler, TagSignal signal = TagSignal::WriteRequest,
                        int logLevel = 1)
    {
        updateHandler = TagHandler::of(handler);
        updateSignal = signal;
        updateLogLevel = logLevel;
        return *this;
    }
    // The same with a handler of the instance base (DriverInstance::UpdateVerboseLevel).
    TagSpecFor &handler(void (*handler)(DriverInstance &, const TagUpdate &),
                        TagSignal signal = TagSignal::WriteRequest, int logLevel = 1)
    {
        updateHandler = TagHandler::of(handler);
        updateSignal = signal;
        updateLogLevel = logLevel;
        return *this;
    }
    // The handler also runs once at creation with the initial values (a volatile tag; a
    // tag whose kind restores values always does unless notPrimed).
    TagSpecFor &primed()
    {
        priming = TagPriming::Always;
        return *this;
    }
    // The handler does not run at creation, whatever the kind.
    TagSpecFor &notPrimed()
    {
        priming = TagPriming::Never;
        return *this;
    }
    // Set-points: every write is limited to the instance's position limits before it is
    // applied (DriverInstance::SetPositionLimits).
    TagSpecFor &limitedToPositions()
    {
        positionLimited = true;
        return *this;
    }
    // A tag whose elements go out as they are, in a field of the device's requests (`what`
    // names it for the line): a write with an element that does not fit the field is refused
    // whole before it is applied, with one line, and the tag shows the values in force.
    TagSpecFor &sentIn(const elements::WireField &field, const char *what)
    {
        wireField = field;
        wireFieldWhat = what;
        return *this;
    }
    // With sentIn, for a window of zone elements that is read when a command goes out: an
    // element that is no number at all (elements::IsNumber, a text such as "x") is taken as
    // written, with one line, and the command leaves its zone as it is; a number that does not
    // fit the field still refuses the write whole.
    TagSpecFor &leavingNonNumbers()
    {
        wireFieldPassesNonNumbers = true;
        return *this;
    }
    // Runs once right after the tag was created, with the values it starts with (index
    // 0), whether or not it has a handler: how the start routine takes a tag that no
    // later write may change.
    TagSpecFor &created(Handler handler)
    {
        createdHandler = TagHandler::of(handler);
        return *this;
    }
};

// A table of tags in creation order: a static array of a driver's TagSpecFor, read as
// specs[0] .. specs[count - 1].
struct TagTable
{
    // The elements of the array as TagSpec.
    class Specs
    {
    public:
        Specs() = default;
        template <typename Spec>
        constexpr explicit Specs(const Spec *first) : m_first(first), m_at(&at<Spec>)
        {
        }
        const TagSpec &operator[](int i) const { return m_at(m_first, i); }

    private:
        template <typename Spec>
        static const TagSpec &at(const void *first, int i)
        {
            return static_cast<const Spec *>(first)[i];
        }

        const void *m_first = nullptr;
        const TagSpec &(*m_at)(const void *, int) = nullptr;
    };

    TagTable() = default;
    template <typename Spec, int N>
    constexpr TagTable(const Spec (&array)[N]) : specs(array), count(N)
    {
        static_assert(std::is_base_of<TagSpec, Spec>::value, "a table holds tag specs");
    }

    Specs specs;
    int count = 0;
};

template <typename Spec, int N>
constexpr TagTable MakeTagTable(const Spec (&specs)[N])
{
    return TagTable(specs);
}

// Where a new tag is filed: the owning plug-in, the instance database and the instance
// prefix of every suffix.
struct TagOwner
{
    PluginInterface *plugin = nullptr;
    vtype3::JorvDBThread3 *database = nullptr;
    QString instanceName;
};

// Builds the record and the initial array (columns x rows copies of the initial value,
// overwritten by the elements of initialValues that fit) and constructs the bridge
// publication with the flags and actions of the kind. The array passed in comes back
// holding the values the tag starts with (restored ones for a restoring kind). Null when
// the tag could not be published.
JORV3LIB_EXPORT BridgePublication *CreateTag(const TagOwner &owner, const TagSpec &spec,
                                             const QString &description, int columns, int rows,
                                             const QVariant &initial, JorvVArray &values,
                                             const JorvVArray &initialValues = JorvVArray());

} // namespace jvl

#endif // JORV_TAGTABLE_H
