// Mapping and shrinkage tags: the parameters from which the engine maps actuator zones
// onto databoxes, the bump test, the mapping array, the two mapping commands and the
// shrinkage results.
#include "cdcontrolinstance.h"
#include "gradetables.h"
#include "taggroups.h"

#include <arraypublication.h>
#include <finitenumbers.h>

#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/vmath.h>

namespace cdcontrol {

namespace {
// Turns writes to the mapping tags into checked values held in the CdControlInstance, then
// triggers the recalculations that depend on them. Spec tables bind a tag to a static handler; the
// handler checks the shape of the update, takes the value within its bounds, publishes what is
// held and, for some tags, writes the current grade row or recalculates the mapping. All state
// lives in the instance passed in, so the handlers themselves keep none. The order inside a
// handler matters: values are settled first, and only then published or used in calculations.
// Three free functions at the end hand the tables to the rest of the program.
struct Mapping;
} // namespace

template <>
struct TagGroup<Mapping>
{
    // Scalar and element updates act only on what lies in the tag.
    static bool OneValue(const TagUpdate &u)
    {
        // The values list and the count are tested separately; a true result is what lets callers
        // read values.at(0).
        return u.index == 0 && u.values.size() == 1 && u.count == 1;
    }

    // The overload is picked by the type of the held member, so Take works for int and double tags
    // alike. The output may be written even when false is returned, which is why Take converts
    // into a temporary.
    static bool Convert(const QVariant &value, int &out)
    {
        bool ok = false;
        out = IntValue(value, &ok);
        return ok;
    }
    static bool Convert(const QVariant &value, double &out)
    {
        // Accepts a value only if FiniteDouble does, so the range test in Take is reached only
        // after a successful conversion.
        return FiniteDouble(value, out);
    }

    // The value is taken when it converts and lies within minimum .. maximum; otherwise the
    // held value stays, or becomes the fallback when it lies outside itself.
    template <typename T>
    static void Take(const QVariant &value, T &held, double minimum, double maximum, T fallback)
    {
        // Writing 95 to an edge height with bounds 0 to 90 leaves a held 12 as it is, but turns a
        // held 120 into the fallback 5. The range test on the held value is negated as a whole so
        // that a held NaN, which fails both comparisons, is replaced too. The fallback is stored
        // without a range test of its own, so the caller must pass a sensible one.
        T converted{};
        if (Convert(value, converted) && converted >= minimum && converted <= maximum)
            held = converted;
        else if (!(held >= minimum && held <= maximum))
            held = fallback;
    }

    // Scalar with a range known only at run time; the held value is published back.
    template <typename T>
    static bool TakeScalar(const TagUpdate &u, T &held, double minimum, double maximum, T fallback)
    {
        // An update of the wrong shape changes nothing and publishes nothing.
        if (!OneValue(u))
            return false;
        Take(u.values.at(0), held, minimum, maximum, fallback);
        // Publishing happens even when the written value was refused, so the tag shows the value
        // in use and not the refused one. For the same reason, true means that the update was
        // handled, not that its value was accepted.
        jvl::UpdateValue(u.tag, QVariant::fromValue(held), 0);
        return true;
    }

    // Elements of a two-value tag; false when the update reaches past the second value.
    template <typename T, typename Array>
    static bool TakePair(const TagUpdate &u, Array &held, double minimum, double maximum, T fallback)
    {
        // Index 1 with count 2 gives 3 and is refused as a whole, before either element is
        // touched. The size test protects the element access below from an array that has not been
        // given its two values.
        if (u.index + u.count > 2 || held.size() < 2)
            return false;
        // Values are numbered from the start of the update and held elements from the start of the
        // tag: index 1 with count 1 puts values[0] into held[1]. The loop also stops at the end of
        // the values list in case it is shorter than the count.
        for (int k = 0; k < u.count && k < u.values.size(); ++k)
            Take(u.values.at(k), held[u.index + k], minimum, maximum, fallback);
        return true;
    }

    // Serves both as the initial value of the preset and as its fallback, so the two cannot drift
    // apart.
    static double LinearPresetDefault(const CdControlInstance &cd)
    {
        return cd.m_actuatorType == 10 ? 0.5 : 2.5;
    }

    // The databox width of the bump test; the held width while the bump-test databoxes
    // coincide (no width follows from them).
    static double BumpTestWidth(const CdControlInstance &cd)
    {
        const double width = cd.CalculateBumpTestDataboxWidth();
        // An exact zero is the signal that no width could be derived. Returning the held width
        // then makes the fallback in UpdateDataboxPhysicalWidth equal to what is already held.
        if (width == 0.0) {
            cd.Log(1, QStringLiteral("databox physical width kept: bump-test databoxes coincide"));
            return cd.m_databoxPhysicalWidth;
        }
        return width;
    }

    static void UpdateCdControlMappingModel(CdControlInstance &cd, const TagUpdate &u)
    {
        // Checked here as well because the steps below would otherwise run for an update that
        // carries no usable single value.
        if (!OneValue(u))
            return;
        // No bounds are passed; the spec of this tag declares them with range(0, 3, 1). The model
        // must be settled before the mapping is calculated from it.
        cd.TakeScalar(u, cd.m_cdControlMappingModel);
        cd.CalculateShrinkageMapping();
        // The grade row stores doubles, hence the cast; the held model is written, not the raw
        // update value.
        TagGroup<GradeModels>::WriteCurrentRow(cd, GradeModel::Mapping,
                                               {{4, double(cd.m_cdControlMappingModel)}});
    }
    static void UpdateShrinkageLinearPreset(CdControlInstance &cd, const TagUpdate &u)
    {
        // The fallback depends on the actuator type, so the bounds are given here and not as a
        // range in the spec.
        TakeScalar(u, cd.m_shrinkageLinearPreset, 0.0, 10.0, LinearPresetDefault(cd));
    }
    static void UpdateShrinkageEdgeRatioPreset(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_shrinkageEdgeRatioPreset);
    }
    static void UpdateDataboxPhysicalWidth(CdControlInstance &cd, const TagUpdate &u)
    {
        // Guards the direct read of values.at(0) and keeps a malformed update from starting a
        // recalculation.
        if (!OneValue(u))
            return;
        // The fallback is an argument and is therefore worked out before Take runs: the bump test
        // width is calculated, and coinciding databoxes are logged, even if the written width is
        // accepted.
        Take(u.values.at(0), cd.m_databoxPhysicalWidth, 1.0, 1000.0, BumpTestWidth(cd));
        // Passes on the held width, which may differ from the written one, before the mapping is
        // recalculated.
        cd.UpdateChangesDataboxPhysicalWidth(cd.m_databoxPhysicalWidth);
        cd.CalculateShrinkageMapping();
    }
    static void UpdateEdgeActuatorWidthPercent(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_edgeZoneWidthPercent);
    }
    static void UpdateEdgeActuatorNbrPerSide(CdControlInstance &cd, const TagUpdate &u)
    {
        // Integer division keeps both sides together within the zone count: with 61 zones at most
        // 30 per side are accepted, 60 in total.
        TakeScalar(u, cd.m_edgeZoneNbrPerSide, 0, cd.m_nbrZones / 2, 0);
    }

    static void UpdateShrinkageEdgesHeight(CdControlInstance &cd, const TagUpdate &u)
    {
        DoubleArray &h = cd.m_shrinkageEdgesHeight;
        // Past this point both heights are published and stored, even if the update carried only
        // one of them.
        if (!TakePair(u, h, 0.0, 90.0, 5.0))
            return;
        jvl::UpdateChangedValues(u.tag, h, 0, 0);
        TagGroup<GradeModels>::WriteCurrentRow(cd, GradeModel::Mapping, {{6, h[0]}, {7, h[1]}});
    }
    static void UpdateShrinkageEdgesWidth(CdControlInstance &cd, const TagUpdate &u)
    {
        DoubleArray &w = cd.m_shrinkageEdgesWidth;
        // The limit follows the zone count: with 60 zones each edge may be up to 24 zones wide, so
        // the two edges together cover at most 80% of the zones.
        if (!TakePair(u, w, 0.0, 0.4 * cd.m_nbrZones, 0.0))
            return;
        jvl::UpdateChangedValues(u.tag, w, 0, 0);
        TagGroup<GradeModels>::WriteCurrentRow(cd, GradeModel::Mapping, {{8, w[0]}, {9, w[1]}});
    }
    static void UpdateShrinkageEdgesOffset(CdControlInstance &cd, const TagUpdate &u)
    {
        // The offsets are taken before the edge positions are calculated below, and only the edges
        // named in the update get a new trim offset.
        if (!TakePair(u, cd.m_shrinkageEdgesOffset, 0.0, 0.4 * cd.m_nbrZones, 0.0))
            return;
        // The strip between the actuator area's outer edge and the sheet edge, in mm.
        for (int i = u.index; i < u.index + u.count && i < cd.m_machineEdgesTrimOffset.size(); ++i)
            cd.m_machineEdgesTrimOffset[i] = jvl::algo::vmath::Round(cd.CalculateEdgePosition(i), 0);
        // Two tags are published, the offset and the machine trim that goes with it. Unlike height
        // and width, the offset is not written to the grade row here.
        jvl::UpdateChangedValues(u.tag, cd.m_shrinkageEdgesOffset, 0, 0);
        jvl::UpdateChangedValues(cd.Tag(QStringLiteral(".Machine.Edges.TrimOffset")),
                                 cd.m_machineEdgesTrimOffset, 0, 0);
    }
    static void UpdateBumpTestZones(CdControlInstance &cd, const TagUpdate &u)
    {
        IntArray &z = cd.m_bumpTestZones;
        const int zones = cd.m_nbrZones;
        // With 60 zones the bounds are 1 to 60 and the fallback is 59 for either element.
        if (!TakePair(u, z, 1, zones, zones - 1))
            return;
        // The lower zone must lie at least one below the upper. With 60 zones, 39 and 40 pass,
        // while 40 and 40 are reset to 2 and 59. Both elements are replaced, even if only one was
        // written, so changing the pair one element at a time must not pass through a crossed
        // state.
        if (z[0] > z[1] - 1) {
            z[0] = 2;
            z[1] = zones - 1;
        }
        jvl::UpdateChangedValues(u.tag, z, 0, 0);
        // Runs after the order check, so it works on a lower zone that is below the upper one.
        cd.CalculateDataboxesPerZone();
        // Zones use columns 0 and 2; the databoxes of the same bump test fill 1 and 3 from their
        // own handler.
        TagGroup<GradeModels>::WriteCurrentRow(cd, GradeModel::Mapping,
                                               {{0, double(z[0])}, {2, double(z[1])}});
    }
    static void UpdateBumpTestDataboxes(CdControlInstance &cd, const TagUpdate &u)
    {
        DoubleArray &d = cd.m_bumpTestDataboxes;
        const double databoxes = cd.m_nbrDataboxes;
        if (!TakePair(u, d, 1.0, databoxes, databoxes))
            return;
        // Databoxes are fractional, so the rule is a distance of at least 1.0: with 200 databoxes,
        // 100.0 and 100.5 are reset to 1 and 200. The reset also resolves the case where both
        // elements took the fallback and became 200.
        if (d[0] > d[1] - 1.0) {
            d[0] = 1.0;
            d[1] = databoxes;
        }
        jvl::UpdateChangedValues(u.tag, d, 0, 0);
        cd.CalculateDataboxesPerZone();
        TagGroup<GradeModels>::WriteCurrentRow(cd, GradeModel::Mapping, {{1, d[0]}, {3, d[1]}});
    }

    static void UpdateCdControlMappingArray(CdControlInstance &cd, const TagUpdate &u)
    {
        // Partial writes are allowed, so the start index goes along with the values; checking them
        // is left to the instance.
        cd.CheckMappingArray(u.values, u.index);
    }

    // A command acts on a write of true at index 0 as the only value.
    static bool Commanded(const TagUpdate &u)
    {
        // A write of false does nothing, so releasing the push button does not start a second run.
        return OneValue(u) && u.values.at(0).toBool();
    }
    // Shared by both commands. It goes further than the handlers for single parameters, which at
    // most recalculate the mapping: the correlation filters are initialized again and the model
    // delta is calculated last, after the mapping is up to date.
    static void RecalculateMapping(CdControlInstance &cd)
    {
        cd.CalculateShrinkageMapping();
        cd.InitCorrelationFilters();
        cd.CalculateModelDeltaWithNewMatrices();
    }
    static void UpdateCdControlCalculateMapping(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!Commanded(u))
            return;
        // Logged before the work starts, so the entry precedes anything the calculation itself may
        // log.
        cd.AddLogEntry(CdControlInstance::Notice("+++ manually started calculation of mapping parameters +++"));
        RecalculateMapping(cd);
    }
    static void UpdateCdControlInitializeMapping(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!Commanded(u))
            return;
        cd.AddLogEntry(cd.m_actuatorType == 10
                           ? CdControlInstance::Notice("+++ initializing mapping parameters for thermal die-bolt CD actuators +++")
                           : CdControlInstance::Notice("+++ initializing mapping parameters for any other standard CD actuators +++"));
        // The defaults must be in place before the recalculation, otherwise the mapping would
        // still be derived from the previous parameters.
        cd.InitActuatorTypeDefaults();
        RecalculateMapping(cd);
    }

    // Mapping sits in an unnamed namespace, so other sources cannot name this specialization; the
    // free functions at the end are their way to the tables.
    static TagTable Setup();
    static TagTable Commands();
    static TagTable Results();
};

// Specs with a range belong to scalars taken through cd.TakeScalar; for the others the handler
// carries the bounds, so a changed limit has to be made there. The bump test pairs start from the
// zone and databox counts of the instance: 60 zones and 200 databoxes give 2 and 59, and 1 and
// 200, the same pairs their handlers reset to.
TagTable TagGroup<Mapping>::Setup()
{
    using G = TagGroup<Mapping>;
    // Built once, on the first call, and kept until the program ends. The lambdas capture nothing
    // and receive the instance as an argument, so one table can serve several instances.
    static const TagSpec specs[] = {
        TagSpec(".BumpTest.Zones", TagKind::StoredConfiguration, QMetaType::Int, 2,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: lower[0] and upper[1] side zones used for CD control bump tests"))
            .columns(2)
            .initialValues([](const CdControlInstance &cd) { return JorvVArray{2, cd.m_nbrZones - 1}; })
            .handler(&G::UpdateBumpTestZones, TagSignal::EveryUpdate),
        TagSpec(".BumpTest.Databoxes", TagKind::StoredConfiguration, QMetaType::Double, 1.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: lower[0] and upper[1] side databoxes acquired from CD control bump tests"))
            .columns(2)
            .initialValues([](const CdControlInstance &cd) { return JorvVArray{1.0, double(cd.m_nbrDataboxes)}; })
            .handler(&G::UpdateBumpTestDataboxes, TagSignal::EveryUpdate),
        TagSpec(".Databox.PhysicalWidth", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: physical width of a single databox [mm,EU]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(G::BumpTestWidth(cd)); })
            .handler(&G::UpdateDataboxPhysicalWidth, TagSignal::EveryUpdate),
        TagSpec(".EdgeZone.WidthPercent", TagKind::StoredConfiguration, QMetaType::Double, 100.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: width of an edge actuator zone relative to a normal actuator zone [%]"))
            .range(0.0, 500.0, 100.0)
            .handler(&G::UpdateEdgeActuatorWidthPercent),
        TagSpec(".EdgeZone.NbrPerSide", TagKind::StoredConfiguration, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: number of edge actuator zones per side with different width"))
            .handler(&G::UpdateEdgeActuatorNbrPerSide),
        TagSpec(".CdControl.Mapping.Model", TagKind::StoredConfiguration, QMetaType::Int, 1,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: mapping model, model=0 linear mapping, default model=1 polynomial mapping, model=2/3 combined linear and square/cubic mapping"))
            .range(0, 3, 1)
            .handler(&G::UpdateCdControlMappingModel, TagSignal::EveryUpdate),
        TagSpec(".Shrinkage.Linear.Preset", TagKind::StoredConfiguration, QMetaType::Double, 2.5,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: preset shrinkage for linear part of mapping, default 0.5% for diebolt actuators, 2.5% for all others"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(G::LinearPresetDefault(cd)); })
            .handler(&G::UpdateShrinkageLinearPreset),
        TagSpec(".Shrinkage.EdgeRatio.Preset", TagKind::StoredConfiguration, QMetaType::Double, 0.166667,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: preset shrinkage edge width to height ratio of diebolt edge mapping, default 0.16667, which is proportional to 60% height at 10 zone widths"))
            .range(0.0, 10.0, 0.166667)
            .handler(&G::UpdateShrinkageEdgeRatioPreset),
        TagSpec(".Shrinkage.Edges.Height", TagKind::StoredResizable, QMetaType::Double, 5.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: shrinkage height at the edges of the sheet, index 0 is for lower edge, index 1 for upper one"))
            .columns(2)
            .handler(&G::UpdateShrinkageEdgesHeight, TagSignal::EveryUpdate),
        TagSpec(".Shrinkage.Edges.Width", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: shrinkage width at the edges of the sheet, index 0 is for lower edge, index 1 for upper one"))
            .columns(2)
            .handler(&G::UpdateShrinkageEdgesWidth, TagSignal::EveryUpdate),
        TagSpec(".Shrinkage.Edges.Offset", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: shrinkage offset at the edges of the sheet, index 0 is for lower edge, index 1 for upper one"))
            .columns(2)
            .handler(&G::UpdateShrinkageEdgesOffset, TagSignal::EveryUpdate),
    };
    return MakeTagTable(specs);
}

// The mapping array has one value per zone and is stored, while the two commands are volatile
// because they carry a request and not a setting.
TagTable TagGroup<Mapping>::Commands()
{
    using G = TagGroup<Mapping>;
    static const TagSpec specs[] = {
        TagSpec(".CdControl.Mapping.Array", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: array for mapping of actuator zones to QCS databoxes"))
            .columns(1, TagUnit::Zones)
            .handler(&G::UpdateCdControlMappingArray),
        TagSpec(".CdControl.CalculateMapping", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: calculation of CD control mapping, triggered by changing the value from 0 to 1, typically accomplished by pressing a push button"))
            .handler(&G::UpdateCdControlCalculateMapping)
            .primed(),
        TagSpec(".CdControl.InitializeMapping", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: initialization of mapping parameters, triggered by changing the value from 0 to 1, typically accomplished by pressing a push button"))
            .handler(&G::UpdateCdControlInitializeMapping)
            .primed(),
    };
    return MakeTagTable(specs);
}

// None of these specs has a handler, so a write to a result tag starts nothing in this group. The
// profile and width arrays are sized by zones, the statistics have 13 fixed columns and the sheet
// width is a single value.
TagTable TagGroup<Mapping>::Results()
{
    static const TagSpec specs[] = {
        TagSpec(".Shrinkage.Profile.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of the relative shrinkage profile across the web [%]"))
            .columns(13),
        TagSpec(".Shrinkage.Profile.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: relative shrinkage profile across the web [%]"))
            .columns(1, TagUnit::Zones),
        TagSpec(".Shrinkage.Profile.Width", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: zone width calculated from relative shrinkage profile across the web [mm,eu]"))
            .columns(1, TagUnit::Zones),
        TagSpec(".Shrinkage.SheetWidth", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: sheet width calculated from relative shrinkage zone width profile across the web [mm,EU]")),
    };
    return MakeTagTable(specs);
}

// Handlers in this table read the zone and databox counts for their bounds, so the instance needs
// valid counts before updates arrive.
TagTable MappingTags()
{
    return TagGroup<Mapping>::Setup();
}

// Kept apart from the setup table, so a caller can register parameters and commands separately.
TagTable MappingCommandTags()
{
    return TagGroup<Mapping>::Commands();
}

// Gives access to the result specs alone, without the parameters or commands.
TagTable ShrinkageResultTags()
{
    return TagGroup<Mapping>::Results();
}

} // namespace cdcontrol
