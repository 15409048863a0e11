#include "A/a.h"
#include "common/shared.h"
