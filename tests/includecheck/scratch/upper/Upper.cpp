/*
 * Adds 1 to the included header's value, which gives 2.
 */
#include "lower/Lower.h"

int UpperValue() { return LowerValue() + 1; }
