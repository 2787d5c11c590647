/*
 * Exports marked classes while the library is built, and imports them elsewhere.
 */
#ifndef JORV3CORE_GLOBAL_H
#define JORV3CORE_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(JORV3CORE_LIBRARY)
#  define JORV3CORE_EXPORT Q_DECL_EXPORT
#else
#  define JORV3CORE_EXPORT Q_DECL_IMPORT
#endif

#endif // JORV3CORE_GLOBAL_H
