// The Measurex link's functions: what each request does to the seven tags and what it
// answers, and the access to the tags in their publish and subscribe forms.
#include "measurexlink.h"

#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/staticsubscription.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/vmath.h>

#include <cmath>

namespace jvl {

using namespace measurex;
using algo::vmath;

namespace {

constexpr double kZero = 1e-6;

bool IsEngineeringUnit(int subFunction)
{
    return subFunction == 4 || subFunction == 12 || subFunction == 18;
}

// The field of a reply word: 4 hexadecimal digits.
const elements::WireField kReplyWord = elements::WireField::Unsigned(16);

} // namespace

QByteArray MeasurexLink::ReplyHeader(int destination, int source, int function, int subFunction, int digit) const
{
    QByteArray header(1, STX);
    header += HexText(m_swap ? destination : source, 2);
    header += HexText(m_swap ? source : destination, 2);
    header += HexText(function, 2);
    header += HexText(subFunction, 2);
    header += QByteArray::number(digit, 16).toUpper();
    return header;
}

void MeasurexLink::ReplyError(int code, int destination, int source, int error)
{
    SendReply(ReplyHeader(destination, source, 1, code, 1) + HexText(error, 2));
}

bool MeasurexLink::Status(Tag tag) const
{
    return ReadTagValue(tag, 0).toBool();
}

void MeasurexLink::Function0(const Request &request)
{
    if (request.subFunction != 0) {
        ReplyError(request.subFunction, request.destination, request.source, 2);
        return;
    }
    QByteArray text(1, STX);
    text += Status(OnOff) ? "000000001001" : "000000001000";
    text += Status(Supervisory) ? "1" : "0";
    SendReply(text);
}

void MeasurexLink::RefuseSubFunction(const Request &request)
{
    // Addresses as for an unknown function: none with the old style.
    if (m_newStyle)
        ReplyError(request.subFunction, request.destination, request.source, 2);
    else
        ReplyError(request.subFunction, 0, 0, 2);
}

void MeasurexLink::Function2(const Request &request)
{
    if (request.subFunction != 0) {
        RefuseSubFunction(request);
        return;
    }
    WriteTagValues({request.word == 0}, Supervisory, 0);
}

void MeasurexLink::Function3(const Request &request)
{
    const int n = request.count();
    if (n <= 0 || n >= kMaxWords) {
        Log(1, QStringLiteral("*** write of %1 words (start %2, end %3) refused").arg(n).arg(request.start).arg(request.end));
        return;
    }
    if (request.data.size() < 4 * n) {
        Log(1, QStringLiteral("*** write of %1 words carries %2 data characters, refused")
                   .arg(n)
                   .arg(request.data.size()));
        return;
    }
    // Writes land at start - 1: start 0 would name index -1.
    if (request.start < 1) {
        Log(1, QStringLiteral("*** write at start 0 refused"));
        return;
    }
    if (IsEngineeringUnit(request.subFunction) && m_tags[EngineeringUnit])
        WriteEngineeringUnits(request);
    else if ((request.subFunction == 1 || request.subFunction == 2) && m_tags[Setpoint])
        WriteSetpoints(request);
}

void MeasurexLink::WriteEngineeringUnits(const Request &request)
{
    const int n = request.count();
    const int size = 11 * n;
    PSAbstract *tag = m_tags[EngineeringUnit];
    const bool first = tag->getCount() < size;
    if (first)
        m_ring = 0;
    JorvVArray values;
    values.resize(size);
    if (tag->type() != PSAbstract::Subscriber) {
        JorvVArray held;
        tag->RequestData(held, 0, size);
        for (int i = 0; i < qMin(size, int(held.size())); ++i)
            values[i] = held.at(i);
    }
    if (request.data.left(4 * n).count('0') == 4 * n) {
        m_ring = 0;
        return;
    }
    for (int w = 0; w < n; ++w) {
        const double v = vmath::Round(HexField(request.data, 4 * w, 4) / 100.0, 2);
        if (first) {
            for (int k = 0; k < 11; ++k)
                values[11 * w + k] = v;
        } else {
            values[11 * w + m_ring] = v;
        }
    }
    // A lone zero between two values becomes their mean, a lone value between zeros zero.
    for (int j = 1; j <= size - 2; ++j) {
        bool okX = false, okP = false, okQ = false;
        const double x = values[j].toDouble(&okX);
        if (!okX)
            break;
        const double p = values[j - 1].toDouble(&okP);
        if (!okP)
            break;
        const double q = values[j + 1].toDouble(&okQ);
        if (!okQ)
            break;
        if (std::fabs(x) < kZero && std::fabs(p) >= kZero && std::fabs(q) >= kZero)
            values[j] = (p + q) * 0.5;
        else if (std::fabs(x) >= kZero && std::fabs(p) < kZero && std::fabs(q) < kZero)
            values[j] = 0.0;
    }
    WriteTagValues(values, EngineeringUnit, request.start - 1);
    m_ring = (m_ring + 1) % 11;
}

void MeasurexLink::WriteSetpoints(const Request &request)
{
    const int n = request.count();
    JorvVArray values;
    int clamped = 0;
    for (int i = 0; i < n; ++i) {
        const double x = HexField(request.data, 4 * i, 4) / 100.0;
        if (request.destination == kSetpointDestination) {
            values.append(vmath::Round(x, 2));
        } else {
            // One byte per zone: out of range is clamped, never wrapped.
            const double rounded = std::floor(x + 0.5);
            if (rounded > 255.0)
                ++clamped;
            values.append(int(qBound(0.0, rounded, 255.0)));
        }
    }
    if (clamped > 0)
        Log(1, QStringLiteral("*** %1 setpoint(s) above 255 clamped to 255").arg(clamped));
    WriteTagValues(values, Setpoint, request.start - 1);
}

void MeasurexLink::Function5(const Request &request)
{
    if (request.subFunction != 0) {
        RefuseSubFunction(request);
        return;
    }
    const int word = (Status(OnOff) ? 1 : 0) | (Status(Supervisory) ? 2 : 0);
    SendReply(ReplyHeader(request.destination, request.source, 5, 0, 1) + HexText(word, 4));
}

void MeasurexLink::Function6(const Request &request)
{
    const int n = request.count();
    // A start field of other characters than hexadecimal digits can read below 0.
    if (n <= 0 || n >= kMaxWords || request.start < 0 || (request.subFunction != 0 && request.subFunction != 1)) {
        RefuseSubFunction(request);
        return;
    }
    const bool setpoints = request.subFunction == 1;
    const Tag tag = setpoints ? Setpoint : AutoManual;
    if (!m_tags[tag])
        return;
    const JorvVArray values = ReadTagValues(tag);
    QByteArray reply = ReplyHeader(request.destination, request.source, 6, request.subFunction, request.destination);
    // Exactly the requested range, for both sub-functions. A value that gives no word (no
    // number, or beyond what 4 digits carry) refuses the reply as a range it cannot answer:
    // never a word clamped or left out, which would move the next ones to other zones. The
    // QCS asks every cycle, a tag often in several ranges: one line, thinned per tag while any
    // of its values gave no word when last read. A clean reply of another range leaves the
    // run going; the run ends once every value fits again, or is no longer asked for (the
    // QCS's last whole round of ranges of the tag left it out).
    const QString kind = QStringLiteral("reply of %1").arg(QLatin1String(kTagSuffixes[tag]));
    UnfitElements &unfit = m_unfitReplied[tag];
    unfit.Fetched(UnfitElements::Job(request.start, request.end), request.start, n);
    // A round that no longer asked for any held index ends the run before this range counts.
    if (unfit.IsEmpty())
        EndRepeated(kind);
    for (int i = request.start; i <= request.end; ++i) {
        unfit.Fits(i);
        if (i >= values.size())
            continue;
        double value = 0.0;
        qint64 word = 0;
        if (!elements::ToDouble(values.at(i), &value)
            || !elements::RoundedFits(std::floor((setpoints ? value * 100.0 : value) + 0.5), kReplyWord, &word)) {
            unfit.Unfit(i);
            LogRepeated(1, kind,
                        QStringLiteral("*** %1: error 2 answered ***")
                            .arg(elements::UnfitElementText(InstanceName() + QLatin1String(kTagSuffixes[tag]), i, values.at(i),
                                                  kReplyWord.Describe(),
                                                  setpoints ? QStringLiteral("a reply word (the setpoint x 100)")
                                                            : QStringLiteral("a reply word"))));
            RefuseSubFunction(request);
            return;
        }
        reply += HexText(int(word), 4);
    }
    if (unfit.IsEmpty())
        EndRepeated(kind);
    SendReply(reply);
}

QVariant MeasurexLink::ReadTagValue(Tag tag, int index) const
{
    PSAbstract *held = m_tags[tag];
    if (!held)
        return false;
    QVariant value;
    if (held->type() == PSAbstract::Subscriber) {
        JorvVArray values;
        if (static_cast<StaticSubscription *>(held)->Fetch(index, 1, values) < 1 || values.isEmpty())
            return false;
        value = values.at(0);
    } else if (held->RequestData(value, index) < 1) {
        return false;
    }
    return value.isValid() ? value : QVariant(false);
}

JorvVArray MeasurexLink::ReadTagValues(Tag tag) const
{
    JorvVArray values;
    PSAbstract *held = m_tags[tag];
    if (!held)
        return values;
    if (held->type() == PSAbstract::Subscriber) {
        auto *subscription = static_cast<StaticSubscription *>(held);
        subscription->Fetch(0, subscription->Count(), values);
    } else {
        held->RequestData(values, 0, held->getCount());
    }
    return values;
}

void MeasurexLink::WriteTagValues(JorvVArray values, Tag tag, int index)
{
    PSAbstract *held = m_tags[tag];
    if (!held || values.isEmpty() || index < 0)
        return;
    if (held->type() == PSAbstract::Subscriber) {
        static_cast<StaticSubscription *>(held)->RequestUpdate(values, index);
        return;
    }
    auto *publication = static_cast<Publication *>(held);
    if (index + values.size() > publication->getCount()) {
        UserDataProperty property = publication->getDataProperty();
        property.columns = index + values.size();
        property.rows = 1;
        property.type = int(values.at(0).type());
        publication->Republish(property);
    }
    publication->Update(values, index, QStringLiteral("publisher"));
}

} // namespace jvl
