#include "B/b.h"

// A circle back to A, the one the check must find.
#include "A/a.h"
