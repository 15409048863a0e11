/*
 * Defines one empty struct and includes nothing, so this header closes no circle.
 */
#pragma once

struct B {};
