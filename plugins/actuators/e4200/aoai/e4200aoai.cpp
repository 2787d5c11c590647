#include "e4200aoai.h"

#include "e4200aoaiinstance.h"

namespace jvl {

E4200AOAI::E4200AOAI() : DriverPlugin("e4200aoai:", &lcE4200AOAI)
{
}

const QString E4200AOAI::RequestLocalPluginDesc()
{
    return tr("MOXA ioLogik E4200 AOAI actuator interface/3.1");
}

DriverInstance *E4200AOAI::CreateInstance(const QString &name, const QStringList &)
{
    return new E4200AOAIInstance(this, name);
}

} // namespace jvl
