// The write handlers of the instance's link and switch tags.
#include "voithlvm6instance.h"

#include "lvm6discovery.h"
#include "voithlvm6transceiver.h"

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

void VoithLVM6Instance::UpdateLinkMACAddr(JorvVArray values, int index, QVariant userData)
{
    if (!takeTexts(".Link.MACAddr", values, index))
        return;
    const QStringList before = m_linkMacs;
    const bool published = writeWindow(m_linkMacs, values, index, true, ".Link.MACAddr");
    // The MAC address says which box a link belongs to: every change names its writer.
    for (int box = index; box < m_linkMacs.size(); ++box) {
        if (m_linkMacs.at(box) != before.at(box))
            Log(0, QStringLiteral("link #%1 MAC address set to '%2' by '%3'")
                       .arg(box + 1).arg(m_linkMacs.at(box), userData.toString()));
    }
    // With SNMP port detection on, changed MAC addresses are looked up again.
    if (published && m_settings.snmpPortDetection && m_boxDiscovery)
        m_boxDiscovery->StartArpProcess();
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

} // namespace voithlvm6
} // namespace jvl
