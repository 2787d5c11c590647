#ifndef JORV_PBTYPE_H
#define JORV_PBTYPE_H

namespace jvl {

// Result of registering a publication with the cloud.
enum PBTYPE {
    PB_MASTER = 0,      // the publication became the master of its name
    PB_REDUNDANT = 1    // a master of the name already exists
};

} // namespace jvl

using jvl::PBTYPE;

#endif // JORV_PBTYPE_H
