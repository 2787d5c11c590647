#include <fix/low/low.h>
