// Target profile tags: the databox target the control steers toward, the 20 mapped
// target profiles per zone with their texts, the selected one, the target mode and the
// commands that clear or sample the selected profile.
#include "cdcontrolinstance.h"
#include "taggroups.h"

#include <finitenumbers.h>

#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>

namespace cdcontrol {

namespace {
struct Target;

// Valid profile indices are 0 to 19.
constexpr int kMappedTargetProfiles = 20;
} // namespace

// Two paths lead to the engine: a written array goes straight to its check, while a new index or
// mode goes through Rederive, which reads the selected row back from the tag.
template <>
struct TagGroup<Target>
{
    // Guards the scalar tags and commands: a write at another index, or of none or several values,
    // is ignored as a whole.
    static bool OneValue(const TagUpdate &u)
    {
        return u.index == 0 && u.values.size() == 1;
    }

    // The selected row of ".MappedTargetProfile.Array" into the engine, which derives the
    // databox target from it.
    static void Rederive(CdControlInstance &cd)
    {
        jvl::BridgePublication *rows = cd.Tag(QStringLiteral(".MappedTargetProfile.Array"));
        if (!rows)
            return;
        // The array holds the profiles one after another, each as long as the number of zones.
        // With 50 zones, profile 3 starts at 150 and the request takes values 150 to 199.
        const int index = cd.m_mappedTargetProfileIndex * cd.m_nbrZones;
        JorvVArray row;
        rows->RequestData(row, index, cd.m_nbrZones);
        // The row goes in with its offset in the whole array, the same form in which the array's
        // own handler passes an update.
        cd.CheckMappedTargetProfile(row, index);
    }

    static void UpdateCdControlTargetProfileArray(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.CheckTargetProfile(u.values, u.index);
    }
    // Takes any part of the array at the update's own offset, which need not be the start of a row
    // or lie in the selected profile.
    static void UpdateMappedTargetProfileArray(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.CheckMappedTargetProfile(u.values, u.index);
    }
    // The texts live in the tag for the forms.
    static void UpdateMappedTargetProfileTexts(CdControlInstance &, const TagUpdate &) {}

    static void UpdateMappedTargetProfileIndex(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!OneValue(u))
            return;
        // A reference, so the assignments below change the instance's member itself.
        int &held = cd.m_mappedTargetProfileIndex;
        bool ok = false;
        const int value = IntValue(u.values.at(0), &ok);
        // A value that is no integer or lies outside 0 to 19 leaves the held index as it is: with
        // 4 held, a write of 25 keeps 4. Only a held index that is itself out of range falls back
        // to 0.
        if (ok && value >= 0 && value < kMappedTargetProfiles)
            held = value;
        else if (held < 0 || held >= kMappedTargetProfiles)
            held = 0;
        // Publishes the held index, not the written one, so after a refused value the tag still
        // shows what the instance works with. Rederive must come after the assignment, because it
        // computes the row from the member.
        jvl::UpdateValue(u.tag, held, 0, QString());
        Rederive(cd);
    }
    static void UpdateCdControlTargetProfileMode(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!OneValue(u))
            return;
        // The mode is taken before the target is derived again, so the derivation runs with the
        // new mode in the member.
        cd.TakeScalar(u, cd.m_cdControlTargetProfileMode);
        Rederive(cd);
    }

    // Only a true value counts as a command; resetting the tag to false does nothing.
    static bool Commanded(const TagUpdate &u)
    {
        return OneValue(u) && u.values.at(0).toBool();
    }
    static void UpdateMappedTargetProfileClear(CdControlInstance &cd, const TagUpdate &u)
    {
        if (Commanded(u))
            cd.ClearMappedTargetProfile();
    }
    static void UpdateMappedTargetProfileSample(CdControlInstance &cd, const TagUpdate &u)
    {
        if (Commanded(u))
            cd.SampleMappedTargetProfile();
    }

    // Numbered from 0, so that "Target Profile #0" to "#19" match the values of the index tag. The
    // instance is not needed for the texts.
    static JorvVArray Texts(const CdControlInstance &)
    {
        JorvVArray texts;
        for (int i = 0; i < kMappedTargetProfiles; ++i)
            texts.append(QStringLiteral("Target Profile #%1").arg(i));
        return texts;
    }

    static TagTable Actual();
    static TagTable Setup();
};

TagTable TagGroup<Target>::Actual()
{
    using G = TagGroup<Target>;
    // The instance works through the tags in this order. The mapped array has one column per zone
    // and 20 rows, the layout from which Rederive computes its offset. The index tag starts with
    // the member's value, so tag and member agree from the beginning.
    static const TagSpec specs[] = {
        TagSpec(".CdControl.TargetProfile.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of CD control target profile array holding the target profile used for CD controls"))
            .columns(13),
        TagSpec(".CdControl.TargetProfile.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control target profile array holding the target profile used for CD controls"))
            .columns(1, TagUnit::Databoxes)
            .handler(&G::UpdateCdControlTargetProfileArray, TagSignal::EveryUpdate, 2)
            .primed(),
        TagSpec(".MappedTargetProfile.Texts", TagKind::StoredResizable, QMetaType::QString, QString(),
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: texts to describe each of the mapped target profiles, will be displayed to describe the selected target profile"))
            .columns(kMappedTargetProfiles)
            .initialValues(&G::Texts)
            .handler(&G::UpdateMappedTargetProfileTexts, TagSignal::WriteRequest, 2),
        TagSpec(".MappedTargetProfile.Index", TagKind::StoredResizable, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: index into mapped target profile array, for addressing one out of many target profiles"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_mappedTargetProfileIndex); })
            .handler(&G::UpdateMappedTargetProfileIndex, TagSignal::WriteRequest, 2),
        TagSpec(".MappedTargetProfile.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of mapped target profile array holding the mapped target profile used for CD controls"))
            .columns(13),
        TagSpec(".MappedTargetProfile.Array", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: mapped target profile array holding the mapped target profile used for CD controls"))
            .columns(1, TagUnit::Zones)
            .rows(kMappedTargetProfiles)
            .handler(&G::UpdateMappedTargetProfileArray, TagSignal::EveryUpdate, 2),
        TagSpec(".MappedTargetProfile.Clear", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: clear mapped target profile array, e.g. reset all its actual data to 0"))
            .handler(&G::UpdateMappedTargetProfileClear),
        TagSpec(".MappedTargetProfile.Sample", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: sample mapped target profile array, e.g. take a snapshot of the actual mapped profile and take it for the new target"))
            .handler(&G::UpdateMappedTargetProfileSample),
    };
    return MakeTagTable(specs);
}

TagTable TagGroup<Target>::Setup()
{
    using G = TagGroup<Target>;
    // The mode also starts from the member. The lambda can read it because it is written inside a
    // member of TagGroup, the instance's friend.
    static const TagSpec specs[] = {
        TagSpec(".CdControl.TargetProfile.Mode", TagKind::StoredConfiguration, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: target profile mode for CD control, 0 = target profile disabled, 1 = target profile enabled, 2 = target enabled, but no buttons"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_cdControlTargetProfileMode); })
            .range(0, 2, 0)
            .handler(&G::UpdateCdControlTargetProfileMode),
    };
    return MakeTagTable(specs);
}

// The group type is local to this file; these two functions hand out its tables separately, so
// actual data and setup can be listed at different places.
TagTable TargetProfileTags()
{
    return TagGroup<Target>::Actual();
}

TagTable TargetProfileModeTags()
{
    return TagGroup<Target>::Setup();
}

} // namespace cdcontrol
