// The export marker of the ML layer.
#pragma once
#define VEXML_EXPORT __attribute__((visibility("default")))
