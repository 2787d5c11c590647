#ifndef JVL_SOLIDSSPRAYINSTANCE_H
#define JVL_SOLIDSSPRAYINSTANCE_H

#include <jorvlib/driverarrays.h>
#include <jorvlib/driverinstance.h>
#include <jorvlib/flowconversion.h>

#include <QtCore/QLoggingCategory>

namespace jvl {

// "jorv.plugin.solids-spray": every log line of the driver.
Q_DECLARE_LOGGING_CATEGORY(lcSolidsSpray)

// The counts that shape a solids-spray beam and its coupler's module layout, as stored in
// the instance's setup tags, and the counts derived from them.
struct SolidsSprayCounts
{
    int actuatorSystem = 28;
    int nbrZones = 2;
    int feedGroupSize = 4;
    int zoneGroupSize = 2;
    int nbrDIModules = 0;
    int nbrDIChannels = 8;
    int nbrDOModules = 0;
    int nbrDOChannels = 8;
    int nbrAIModules = 0;
    int nbrAIChannels = 8;
    int nbrAOModules = 0;
    int nbrAOChannels = 2;
    int nbrPWMModules = 0;
    int nbrPWMChannels = 2;
    int nbrZoneAIChannels = 8;

    // Derived: every zone has three air channels on PWM outputs and four analog inputs.
    int feedGroups() const { return CeilDiv(nbrZones, feedGroupSize); }
    int zoneGroups() const { return CeilDiv(nbrZones, zoneGroupSize); }
    int zonePWMModules() const { return CeilDiv(3 * nbrZones, nbrPWMChannels); }
    int zoneAIModules() const { return CeilDiv(4 * nbrZones, nbrZoneAIChannels); }

private:
    // At least 1; the divisors are counts kept at 1 or more by their tags.
    static int CeilDiv(int n, int d) { return qMax(1, d > 0 ? (n + d - 1) / d : 1); }
};

// One loaded solids-spray instance: one spray beam behind one EK9000 coupler. Its database
// is <storage>/<instance>.solids-spray.db, its tags are named <instance>.SolidsSpray.<suffix>
// and created from the tables of solidsspraytags.cpp by the instance base in table order.
//
// Lives in one thread (the plug-in's): construction, destruction and the handlers run there.
class SolidsSprayInstance : public DriverInstance
{
    Q_OBJECT

public:
    SolidsSprayInstance(PluginInterface *plugin, const QString &name);
    ~SolidsSprayInstance() override;

    const SolidsSprayCounts &Counts() const { return m_counts; }
    // The law of conversion #1 (set 0) or #3 (set 1).
    const FlowCoefficients &Conversion(int set) const { return m_conversion[set]; }
    QString LinkSettings() const { return m_linkSettings; }
    int PollCycle() const { return m_pollCycle; }
    int LinkTimeout() const { return m_linkTimeout; }

    // Units of the tables' extents.
    enum Unit { ListedTags = 1, Zones };

    // The tag tables' functions (solidsspraytags.cpp).
    struct TagSet;
    friend struct TagSet;

private:

    int TagUnitCount(int unit) const override;

    SolidsSprayCounts m_counts;
    QString m_linkSettings;
    int m_pollCycle = 200;     // ms
    int m_linkTimeout = 30000; // ms
    int m_heartBeat = 0;
    // Pressure difference (bar) up to which the fits log their flows.
    double m_pressureDiffMaximum = 0.5;
    // Conversion #1 (air channels 1 and 2) and #3 (channel 3): table and fitted law.
    FlowTable m_conversionTable[2] = {};
    FlowCoefficients m_conversion[2];
    JorvDoubleArray m_solidsFlowSlopes;
};

} // namespace jvl

#endif // JVL_SOLIDSSPRAYINSTANCE_H
