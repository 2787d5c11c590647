// The fields of the frames and lines that written values go out in: a position text of 24
// bits (the line's position code of 16), the scaled lagging maximum, the trigger delay and
// the register words of 16 bits. A value that does not fit is refused whole where it is
// written; one that stops fitting later (the slope changed) is not sent, with a line.
#include "jserialinstance.h"
#include "jseriallegacy.h"

#include <jorvlib/elementconversions.h>

#include <cmath>

namespace jvl {

namespace {

using elements::RoundedFits;
using elements::WireField;

// A position text: six hex digits, negative counts as their 24-bit two's complement.
const WireField kPositionText = WireField::Pattern(24);
// The line's position code m + 0x8000 in four hex digits.
const WireField kPositionCode = WireField::Signed(16);
// "%X" of a word: the lagging maximum and the trigger delay, never negative.
const WireField kWord = WireField::Unsigned(16);
// "%04hX" of a register that holds both forms.
const WireField kRegister = WireField::Pattern(16);

double Nearest(double x)
{
    return std::floor(x + 0.5);
}

} // namespace

bool JSerialInstance::PositionOnWire(double value, qint64 *onWire, Unfit *unfit) const
{
    if (IsLegacySystem()) {
        *unfit = {kPositionCode, QStringLiteral("the line's position code once scaled ((p + %1) x %2)")
                                     .arg(setupPositionOffset)
                                     .arg(setupPositionSlope)};
        int code = 0;
        if (!JSerialLegacy::PresetCode(value, setupPositionOffset, setupPositionSlope, &code))
            return false;
        *onWire = code;
        return true;
    }
    *unfit = {kPositionText, QStringLiteral("the position text once limited and scaled ((p + %1) x %2)")
                                 .arg(setupPositionOffset)
                                 .arg(setupPositionSlope)};
    const double limited = PositionLimits{setupPositionMinimum, setupPositionMaximum}.limited(value);
    return RoundedFits(Nearest((limited + setupPositionOffset) * setupPositionSlope), kPositionText, onWire);
}

bool JSerialInstance::LaggingOnWire(double value, qint64 *onWire, Unfit *unfit) const
{
    *unfit = {kWord, QStringLiteral("the lagging word once scaled (x %1)").arg(std::fabs(setupPositionSlope))};
    return RoundedFits(Nearest(std::fabs(setupPositionSlope) * value), kWord, onWire);
}

bool JSerialInstance::TriggerDelayWord(const QVariant &value, qint64 *word, Unfit *unfit)
{
    *unfit = {kWord, QStringLiteral("the trigger delay word")};
    return elements::ToField(value, kWord, word);
}

bool JSerialInstance::RegisterWord(int reg, const QString &text, qint64 *word, Unfit *unfit) const
{
    const QString name = QStringLiteral("register W%1").arg(reg, 2, 10, QLatin1Char('0'));
    const QString trimmed = text.trimmed();
    switch (reg) {
    case 1:
    case 7:
        // Unsigned decimal words.
        *unfit = {kWord, name};
        return elements::ToField(QVariant(trimmed), kWord, word);
    case 4:
    case 5:
        *unfit = {kRegister, name};
        return elements::ToField(QVariant(trimmed), kRegister, word);
    default:
        break;
    }
    // Positions scaled by the slope (2, 3 and 8), the temperature limit by 4.41818 (6): the
    // rounded product must fit before it becomes a word (a number that is not finite has a
    // product that is not either, which RoundedFits refuses).
    const double factor = reg == 6 ? 4.41818 : std::fabs(setupPositionSlope);
    *unfit = {kRegister, QStringLiteral("%1 once scaled (x %2)").arg(name).arg(factor)};
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    return ok && RoundedFits(Nearest(number * factor), kRegister, word);
}

namespace {

// One run of lines per value and the field it goes out in.
QString UnfitKind(const char *suffix, int zone, const QString &field)
{
    return QStringLiteral("unfit %1 [%2] %3").arg(QLatin1String(suffix)).arg(zone).arg(field);
}

} // namespace

std::optional<QByteArray> JSerialInstance::NotSent(const char *suffix, int zone, const QString &field,
                                                   const QVariant &value, const Unfit &unfit) const
{
    LogRepeated(1, UnfitKind(suffix, zone, field),
                QStringLiteral("*** %1: not sent ***")
                    .arg(elements::UnfitElementText(InstanceName() + QLatin1String(suffix), zone, value,
                                                    unfit.field.Describe(), unfit.what)));
    return std::nullopt;
}

void JSerialInstance::FitsAgain(const char *suffix, int zone, const QString &field) const
{
    EndRepeated(UnfitKind(suffix, zone, field));
}

} // namespace jvl
