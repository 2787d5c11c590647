#ifndef JVL_FESTOSBXLAYOUT_H
#define JVL_FESTOSBXLAYOUT_H

// The register layout of a CPX-FB36 terminal: where each module's words lie in the
// terminal's input and output registers, and how a group's part of the instance's process
// images goes into and comes out of them. Plain functions, no state.

#include <jorvlib/driverarrays.h>
#include <jorvlib/transportmodbus.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>

namespace jvl {
namespace festo {

// Registers of the terminal: the output image is written from here, the input image read.
constexpr int kOutputRegister = 40001;
constexpr int kInputRegister = 45392;

// Module classes as the images use them.
bool ClassHasAnalogInputs(int moduleClass);
bool ClassHasAnalogOutputs(int moduleClass);
bool ClassHasDigitalInputs(int moduleClass);
bool ClassHasDigitalOutputs(int moduleClass);

// The actual bus configuration (20 rows: Type, Class, InAddr, InWords, OutAddr, OutWords)
// from the reference (20 rows: Type, Enable) and the module list (20 rows: PN, Class,
// InWords, OutWords): the modules' words follow each other in reference order. A reference
// row whose Type has no module-list row, or whose words would carry an image beyond
// maxWords, stays zero and is named in problems. Returns the image sizes.
void ComputeBusConfig(const JorvIntArray &moduleList, const JorvIntArray &reference, JorvIntArray &actual,
                      int &inputWords, int &outputWords, int maxWords, QStringList *problems);

// A slice of an image: words [begin, end) of the array.
struct ImagePart
{
    JorvUIntArray *image;
    int begin;
    int end;
};

// Fills the output registers (outputWords, zeroed first) from a group's analog and digital
// output parts, module by module in configuration order; each word's low 16 bits.
void PackOutputs(const JorvIntArray &actual, int outputWords, const ImagePart &analog, const ImagePart &digital,
                 uint16_t *registers);
// Copies the input registers into a group's analog and digital input parts, module by
// module: every input word of a module but its last (a status word).
void UnpackInputs(const JorvIntArray &actual, int inputWords, const uint16_t *registers, const ImagePart &analog,
                  const ImagePart &digital);

// A group's link settings "address[:port[:slave]]": port 502 and slave 0 where the part is
// missing or no decimal number, as the kit's Modbus TCP transport reads them.
using LinkAddress = ModbusTcpAddress;
inline LinkAddress ParseLinkSettings(const QString &settings)
{
    return ParseModbusTcpAddress(settings);
}

// The heartbeat after one more poll cycle: wraps to 0 above 999999999.
int NextHeartBeat(int heartBeat);

// A measured word scaled to a position or pressure, rounded to 2 decimals, limited: above
// the maximum the maximum, not above the minimum the minimum.
double ScaleInput(unsigned int word, double offset, double slope, double minimum, double maximum);

} // namespace festo
} // namespace jvl

#endif // JVL_FESTOSBXLAYOUT_H
