#ifndef JORV_DEMOTAGS_H
#define JORV_DEMOTAGS_H

// The CD control tags the demo's tools follow over the peer link, after the instance name.

namespace jvl {
namespace demo {

// Entry of the 13-value profile statistics that holds the 2-sigma.
constexpr int kStatistics2Sigma = 6;

constexpr const char *kMappedProfileStats = ".MappedProfile.Stats";
constexpr const char *kSetpoints = ".Actuator.Setpoint.Array";
// The actuators' positions as they report them.
constexpr const char *kFeedbacks = ".Actuator.FeedbackReal.Array";

} // namespace demo
} // namespace jvl

#endif // JORV_DEMOTAGS_H
