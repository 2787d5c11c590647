#ifndef JORV_INSTALLED_P_H
#define JORV_INSTALLED_P_H

// Not a public header.

#include <QtCore/QtGlobal>

namespace jvl {
namespace Internal {

// An interface a lower folder of the core owns and a higher one implements: the higher
// one installs its implementation while the library is loaded (a static object of its
// own, never destroyed), the lower one calls it through Get.
template <typename Service>
class Installed
{
public:
    static Service &Get()
    {
        if (Q_UNLIKELY(!s_service))
            qFatal("jorv3core: %s before the service was installed", Q_FUNC_INFO);
        return *s_service;
    }
    static void Install(Service *service) { s_service = service; }

protected:
    ~Installed() = default;

private:
    static inline Service *s_service = nullptr;
};

} // namespace Internal
} // namespace jvl

#endif // JORV_INSTALLED_P_H
