// The export marker of the CNN services layer.
#pragma once
#define CNNSERVICES_EXPORT __attribute__((visibility("default")))
