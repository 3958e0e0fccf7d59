// The export marker of the formats layer.
#pragma once
#define FORMATS_EXPORT __attribute__((visibility("default")))
