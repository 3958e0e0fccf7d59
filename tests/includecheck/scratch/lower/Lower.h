/*
 * Supplies the value 1 through an inline function that several sources may include.
 */
#pragma once

inline int LowerValue() { return 1; }
