/*
 * Publishes a single tag whose shape and value type come from a parsed PLC type text, then accepts
 * each write to it after logging who asked.
 */
#include "adsclientpublication.h"

#include "adstypetext.h"
#include "globallogging.h"

#include <jorvcore/base/logtext.h>

namespace jvl {

AdsClientPublication::AdsClientPublication(PluginInterface *plugin, QString name, int group, int offset, int handle,
                                           int flags, int byteSize, QString typeText, QString comment, QObject *parent)
    : Publication(plugin, parent), m_numbers{group, offset, handle, flags}, m_byteSize(byteSize), m_typeText(typeText)
{
    // The text is parsed before Publish because its count sizes both the property and the initial
    // values: "ARRAY [0..9] OF INT" with 20 bytes publishes ten.
    const AdsTypeText type = AdsTypeText::Parse(m_typeText, m_byteSize);
    m_typeCode = type.code;
    m_elementSize = type.elementSize;
    JorvVArray values(type.values);
    Publish(true, name, UserDataProperty(comment, type.values, 1, type.valueType, true), values);
}

AdsClientPublication::~AdsClientPublication() = default;

bool AdsClientPublication::UserRequestAutoUpdate(JorvVArray &, int, QVariant userData)
{
    qCDebug(lcGlobal()).noquote() << QStringLiteral("Update request from '%1' (%2)")
                                         .arg(LogSafeText(getName()), LogSafeText(userData.toString()));
    return true;
}

} // namespace jvl
