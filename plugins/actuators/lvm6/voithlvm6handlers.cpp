// The write handlers of the instance's link and switch tags and its link timing.
#include "voithlvm6instance.h"

#include "voithlvm6transceiver.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>

namespace jvl {
namespace voithlvm6 {

bool VoithLVM6Instance::takeTexts(const char *suffix, const JorvVArray &values, int index)
{
    if (index < 0 || values.isEmpty())
        return false;
    LogUpdateRequest(1, tag(suffix), values, index);
    return true;
}

bool VoithLVM6Instance::writeWindow(QStringList &texts, const JorvVArray &values, int index, bool lowerCase,
                                    const char *suffix)
{
    // Value j goes to element index + j; what lies beyond the boxes or switches is ignored.
    const int end = qMin(index + values.size(), texts.size());
    for (int i = index; i < end; ++i) {
        const QString text = values.at(i - index).toString();
        texts[i] = lowerCase ? text.toLower() : text;
    }
    if (!suffix)
        return false;
    JorvStringArray shown;
    for (const QString &text : texts)
        shown.append(text);
    BridgePublication *t = tag(suffix);
    return t && t->UpdateChanged(shown, 0, 0, QVariant(), 2) > 0;
}

void VoithLVM6Instance::UpdateLinkSettings(JorvVArray values, int index, QVariant userData)
{
    if (!takeTexts(".Link.Settings", values, index))
        return;
    const int end = qMin(index + values.size(), m_linkSettings.size());
    writeWindow(m_linkSettings, values, index, false, nullptr);
    // A link address changes where the instance sends to: every change names its writer,
    // and the link moves at once.
    for (int box = index; box < end; ++box) {
        Log(0, QStringLiteral("link #%1 address set to '%2' by '%3'")
                   .arg(box + 1).arg(m_linkSettings.at(box), userData.toString()));
        if (VoithLVM6TransCeiver *link = m_links.value(box))
            link->ChangeLinkSettings(m_linkSettings.at(box));
    }
}

void VoithLVM6Instance::UpdateLinkMACAddr(JorvVArray values, int index, QVariant)
{
    if (!takeTexts(".Link.MACAddr", values, index))
        return;
    // The discovery that a changed address starts with SNMP port detection on comes with
    // the discovery itself.
    writeWindow(m_linkMacs, values, index, true, ".Link.MACAddr");
}

void VoithLVM6Instance::UpdateSwitchIPAddr(JorvVArray values, int index, QVariant)
{
    if (takeTexts(".Switch.IPAddr", values, index))
        writeWindow(m_switchIps, values, index, false, ".Switch.IPAddr");
}

void VoithLVM6Instance::UpdateSwitchMACAddr(JorvVArray values, int index, QVariant)
{
    if (takeTexts(".Switch.MACAddr", values, index))
        writeWindow(m_switchMacs, values, index, true, ".Switch.MACAddr");
}

void VoithLVM6Instance::takeLinkValue(const char *suffix, const JorvVArray &values, int index, int low, int high,
                                      int fallback, int &held)
{
    if (index < 0)
        return;
    LogUpdateRequest(1, tag(suffix), values, index);
    if (index != 0 || values.size() != 1)
        return;
    bool ok = false;
    const int value = values.at(0).toInt(&ok);
    if (ok)
        held = value;
    if (held < low || held > high) {
        Log(1, QStringLiteral("%1 %2 out of range %3 to %4, %5 taken")
                   .arg(QLatin1String(suffix)).arg(held).arg(low).arg(high).arg(fallback));
        held = fallback;
        if (BridgePublication *t = tag(suffix))
            t->Update(QVariant(fallback), 0, QStringLiteral("publisher"));
    }
}

void VoithLVM6Instance::UpdateLinkPollCycle(JorvVArray values, int index, QVariant)
{
    takeLinkValue(".Link.PollCycle", values, index, 500, 30000, 5000, m_pollCycle);
    // A running timer goes on with the new interval, a stopped one stays stopped.
    m_pollTimer.setInterval(ScaledInterval(m_pollCycle));
}

void VoithLVM6Instance::UpdateLinkTimeout(JorvVArray values, int index, QVariant)
{
    takeLinkValue(".Link.Timeout", values, index, 1000, 60000, 30000, m_linkTimeout);
}

} // namespace voithlvm6
} // namespace jvl
