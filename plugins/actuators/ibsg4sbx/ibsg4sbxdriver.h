#ifndef JVL_IBSG4SBXDRIVER_H
#define JVL_IBSG4SBXDRIVER_H

#include <ibsg4/ibsg4driver.h>

namespace jvl {

// What the bus reports, as the instance takes it.
class IbsG4SbxBusListener
{
public:
    virtual ~IbsG4SbxBusListener();
    virtual void BusStatusChanged(int status) = 0;
    virtual void BusCommandChanged(int command) = 0;
    virtual void BusDiagnosticsChanged(const ibsg4::IbsG4Words &words) = 0;
    virtual void BusConfigRefChanged(const ibsg4::IbsG4Ints &ints) = 0;
    virtual void BusConfigActChanged(const ibsg4::IbsG4Ints &ints) = 0;
    virtual void DigitalInputsChanged(const ibsg4::IbsG4Words &words) = 0;
    virtual void PollAnswered() = 0;
};

// The instance's G4 driver: the library's driver class, whose callbacks go to the listener.
// The instance holds it rather than deriving from it, since both are QObjects.
class IbsG4SbxDriver : public ibsg4::IbsG4Driver, public ibsg4::IbsG4IbDdiWnt
{
    Q_OBJECT

public:
    explicit IbsG4SbxDriver(IbsG4SbxBusListener *listener) : m_listener(listener) {}

    void updateChangesIbsG4BusStatus(int &status) override { m_listener->BusStatusChanged(status); }
    void updateChangesIbsG4BusCommand(int &command) override { m_listener->BusCommandChanged(command); }
    void updateChangesIbsG4BusDiagnostics(ibsg4::IbsG4Words &words) override
    {
        m_listener->BusDiagnosticsChanged(words);
    }
    void updateChangesIbsG4BusConfigRef(ibsg4::IbsG4Ints &ints) override { m_listener->BusConfigRefChanged(ints); }
    void updateChangesIbsG4BusConfigAct(ibsg4::IbsG4Ints &ints) override { m_listener->BusConfigActChanged(ints); }
    void updateChangesIbsG4DigitalInputs(ibsg4::IbsG4Words &words) override
    {
        m_listener->DigitalInputsChanged(words);
    }
    void ibsG4PollAnswered() override { m_listener->PollAnswered(); }

private:
    IbsG4SbxBusListener *m_listener;
};

} // namespace jvl

#endif // JVL_IBSG4SBXDRIVER_H
