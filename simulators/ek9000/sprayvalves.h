#ifndef JVL_SPRAYVALVES_H
#define JVL_SPRAYVALVES_H

// The valves of a spray beam behind the coupler, as a process of Ek9000Simulator: each
// output word is the PWM word of a valve, which opens in proportion to it and passes that
// share of its maximum flow, and the pressure sensors in the input image read what the flow
// makes of the pressure by the square-root law of the beam's nozzles. Words and channels lie
// as the drivers' default terminals and scalings lay them out (analog channel c: status word
// 2c, value word 2c + 1, 3276.7 per bar):
// - Solids: three valves a zone (solids, dosage and atomizing air, output words 3z .. 3z + 2)
//   on a feed line at 6 bar. The beam-wide analog module (channels 0 .. 7) reads the feed
//   line on its first three channels; zone z's sensors are channels 8 + 4z + k behind its
//   valves k and read the feed line less the valve's pressure drop, 0.5 bar at full flow.
// - Water: one valve a zone (output word z) whose sensor (channel z) reads the pressure at
//   which the nozzle passes the flow, 1 bar (the counter pressure) with the valve shut and
//   4 bar fully open.
// Only those channels' words are written (the water zones' status words as 0, valid); the
// others keep what they hold.

#include "ek9000simulator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jvl {

class SprayValves
{
public:
    enum class Beam { Solids, Water };

    SprayValves(Beam beam, int zones);

    // "solids" or "water"; false for any other name.
    static bool beamFromName(const std::string &name, Beam *beam);
    // The zones that an output image of that many words drives.
    static int zonesFor(Beam beam, int outputWords);

    Beam beam() const { return m_beam; }
    int zones() const { return m_zones; }
    // The opening in % (0 .. 100) that a PWM word gives a valve, and the word for an opening.
    double opening(uint16_t word) const;
    uint16_t word(double opening) const;
    // The sensors' words for the valves' words (images of at least the layout's size).
    void measure(const std::vector<uint16_t> &outputs, std::vector<uint16_t> &inputs) const;
    // Makes the simulator's inputs follow its outputs, from the outputs it holds now on.
    void attach(Ek9000Simulator &coupler) const;

private:
    Beam m_beam;
    int m_zones;
};

} // namespace jvl

#endif // JVL_SPRAYVALVES_H
