// The setup-data tags: the installation's scaling and limits, the zone modes, setpoints and
// the device parameters that mirror registers of the slave controllers.
#include "tasowheelinstance.h"

#include <jorvlib/bridgepublication.h>

namespace jvl {

void TasoWheelInstance::createSetupTags()
{
    const int units = NbrUnits();
    const QString setup = QStringLiteral("TasoWheel actuator setup data: ");

    // Units take the links in turn: 1:1, 2:2, 3:1, ... with two links.
    JorvVArray v;
    for (int i = 0; i < units; ++i)
        v.append(QVariant(QStringLiteral("%1:%2").arg(i + 1).arg(i % m_nbrLinks + 1)));
    m_tagSetupAddressTable = createTag(".Setup.AddressTable", v, setup + QStringLiteral("address assignment table"),
                                       Configuration, units);
    AddressTable.resize(units);
    connect(m_tagSetupAddressTable, &Publication::NotifyUpdatePluginsSignal, this,
            [this](PLUGINID pluginId, JORVID entryId, const JorvVArray &values, int index, int count,
                   const QVariant &userData) {
                UpdateSetupAddressTable(pluginId, entryId, values, index, count, userData);
            });
    UpdateSetupAddressTable(0, 0, v, 0, v.size(), QVariant(QString(QLatin1String(""))));
}

void TasoWheelInstance::UpdateSetupAddressTable(PLUGINID, JORVID, JorvVArray varray, int index, int count,
                                                QVariant)
{
    if (index < 0 || count <= 0)
        return;
    logUpdate(m_tagSetupAddressTable, varray, index);
    for (int i = index; i < AddressTable.size() && i < index + count && i - index < varray.size(); ++i) {
        const QString text = varray.at(i - index).toString().trimmed();
        AddressTable[i] = text.contains(QLatin1Char(':'))
                              ? text
                              : text + QLatin1Char(':') + QString::number(i % m_nbrLinks + 1);
    }
    m_tagSetupAddressTable->UpdateChanged(AddressTable, 0, 0, QVariant(QString()), 2);
}

} // namespace jvl
