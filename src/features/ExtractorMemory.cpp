/*
 * Turns an image's width and height into an extractor's memory estimate and holds it against the
 * budget.
 */
#include "features/ExtractorMemory.h"

namespace Image {

void CheckExtractorMemory(const CExtractorMemory& memory, IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    BObj::CheckMemoryBudget(ExtractorJobText(memory, width, height), memory.Cost.Estimate(width, height));
}

} // namespace Image
