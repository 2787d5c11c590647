#ifndef JORV3LIB_GLOBAL_H
#define JORV3LIB_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(JORV3LIB_LIBRARY)
#  define JORV3LIB_EXPORT Q_DECL_EXPORT
#else
#  define JORV3LIB_EXPORT Q_DECL_IMPORT
#endif

#endif // JORV3LIB_GLOBAL_H
