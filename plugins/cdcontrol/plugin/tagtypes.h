#ifndef CDCONTROL_TAGTYPES_H
#define CDCONTROL_TAGTYPES_H

// The CD control's names for the driver kit's tag tables (<jorvlib/tagtable.h>), and its
// own units of tag shapes. Each group of tags keeps a table of TagSpec in a file of its own
// (tags_<group>.cpp) and lists it in taggroups.cpp; the instance creates, connects and
// primes every tag of the tables in the order they are listed.

#include <jorvlib/tagtable.h>

namespace cdcontrol {

class CdControlInstance;

// The handlers of one group of tags: a specialisation per group, in the group's own
// file, whose static members take the group's updates. Friend of the instance.
template <typename Group>
struct TagGroup;

// A count known at start of which a tag's columns or rows are a multiple
// (CdControlInstance::TagUnitCount).
enum class TagUnit {
    One = jvl::kTagUnitOne, Zones, HalfZones, Databoxes, Controls, GradeEntries,
    GeneralModels, ResponseModels, MappingModels,  // the grade model counts at creation
};

using TagSpec = jvl::TagSpecFor<CdControlInstance>;
using jvl::kHandlerLogs;
using jvl::MakeTagTable;
using jvl::Refusal;
using jvl::TagExtent;
using jvl::TagKind;
using jvl::TagRange;
using jvl::TagSignal;
using jvl::TagTable;
using jvl::TagUpdate;
using jvl::TakeSwitch;

} // namespace cdcontrol

#endif // CDCONTROL_TAGTYPES_H
