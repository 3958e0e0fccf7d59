// The export marker of the zip layer.
#pragma once
#define ZLIB_LAYER_EXPORT __attribute__((visibility("default")))
