#include <fix/high/high.h>
