#pragma once

#include "B/b.h"
