#include <fix/low/low.h>
#include <fix/high.h>
