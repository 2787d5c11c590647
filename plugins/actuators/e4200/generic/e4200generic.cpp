#include "e4200generic.h"

#include "e4200genericinstance.h"

namespace jvl {

E4200Generic::E4200Generic() : DriverPlugin("e4200generic:", &lcE4200Generic)
{
}

const QString E4200Generic::RequestLocalPluginDesc()
{
    return tr("MOXA ioLogik E4200 generic interface/3.1");
}

DriverInstance *E4200Generic::CreateInstance(const QString &name, const QStringList &)
{
    return new E4200GenericInstance(this, name);
}

} // namespace jvl
