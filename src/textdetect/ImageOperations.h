// Image operations of text detection over the image module's transformers:
// inversion (toolset/ModuleServices.h) and resizing by a factor
// (features/StretchImage.h). The result is a new image owned by the caller;
// the source is not changed. The image module's errors pass through.
#pragma once
#include "toolset/ModuleServices.h"
#include "features/StretchImage.h"
