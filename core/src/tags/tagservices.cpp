#include <jorvcore/tags/tagservices_p.h>

#include <QtCore/QtGlobal>

namespace jvl {
namespace Internal {

// Set while the library's static objects are made, before any tag exists; read only after.
namespace {
TagRegistry *installedRegistry = nullptr;
UpdateSender *installedSender = nullptr;
TagOwner *installedOwner = nullptr;

template <typename T>
T &installed(T *service, const char *what)
{
    if (Q_UNLIKELY(!service))
        qFatal("jorv3core: no %s installed for the tags", what);
    return *service;
}
} // namespace

TagRegistry &TagRegistry::Get()
{
    return installed(installedRegistry, "registry");
}

void TagRegistry::Install(TagRegistry *registry)
{
    installedRegistry = registry;
}

UpdateSender &UpdateSender::Get()
{
    return installed(installedSender, "update sender");
}

void UpdateSender::Install(UpdateSender *sender)
{
    installedSender = sender;
}

TagOwner &TagOwner::Get()
{
    return installed(installedOwner, "owner lists");
}

void TagOwner::Install(TagOwner *owner)
{
    installedOwner = owner;
}

} // namespace Internal
} // namespace jvl
