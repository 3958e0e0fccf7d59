// The export marker of the image module's interfaces: their type information
// must be shared by the module and its users.
#pragma once
#define IMAGE_EXPORT __attribute__((visibility("default")))
