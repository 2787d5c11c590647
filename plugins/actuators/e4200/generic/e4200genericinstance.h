#ifndef JVL_E4200GENERICINSTANCE_H
#define JVL_E4200GENERICINSTANCE_H

#include "e4200instance.h"

namespace jvl {

// "jorv.plugin.e4200generic": every log line of the plug-in.
Q_DECLARE_LOGGING_CATEGORY(lcE4200Generic)

class E4200GenericPublication;

// One generic I/O instance: drives no actuator, it publishes every module slot of every rack
// as one tag "<instance>.rack<r>.slot<s>.<short name>.<suffix>": the CPU's "status" (the
// rack's row of .Link.RackStatus), a digital module's channels as one "word" (bit i channel
// i), any other module's channel values as "double" (rounded to 3 decimals). A client's write
// to a digital or analog output tag is cached and written by the next poll cycle's flush; the
// tag shows it after the following poll. The tags are made once, from the racks found at
// start. No planes, zones or address table. .Link.HeartBeat counts the cycles whose flush
// and poll succeeded, so a CD control can follow the slots' tags.
class E4200GenericInstance : public E4200Instance
{
    Q_OBJECT

public:
    E4200GenericInstance(PluginInterface *plugin, const QString &name);
    ~E4200GenericInstance() override;

    // A client's write to the tag of rack and slot, from index on; run in the instance's thread.
    // Ignored for an input, CPU or unknown module, an index outside the tag, a digital write at
    // an index other than 0. A digital word that is no word of the module's channels and an
    // analog value that is not finite refuse the write whole; an analog value that is no
    // number at all leaves its channel as it is.
    void ClientWrite(const QString &tag, const QString &writer, int rack, int slot, const JorvVArray &values,
                     int index);

public slots:
    void timeoutPollCycleTimer() override;

protected:
    void CreateActuatorTags() override {}
    const TagSpec &AddressesSpec() const override;
    bool AddressFits(int, const moxa::MoxaAddress &) const override { return false; }
    int ZoneOfElement(int) const override { return 0; }
    QString ValidAddressLine(int, const moxa::MoxaAddress &) const override { return QString(); }
    void FillAddresses(JorvVArray &) const override {}
    void StartUp() override;
    void ReadBackZones() override {}
    void PublishZones() override {}
    void WriteAllOutputs() override {}

private:
    void CreatePublications();
    void UpdatePublication(E4200GenericPublication *tag);
    int Columns(int rack, int slot) const;

    int m_slotsPerRack = 1;                        // S: the largest slot count, at least 1
    QVector<E4200GenericPublication *> m_tags;     // rack r, slot s at r * S + s; owned, null where none
};

} // namespace jvl

#endif // JVL_E4200GENERICINSTANCE_H
