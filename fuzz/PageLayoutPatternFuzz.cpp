// A stored page-layout pattern ("Image.ThumbnailImageClassifierPattern"), as
// the host reads its pattern file (BObj::ReadObjectFile: the plain or the
// checked form, nothing after it). What loads stores and loads again, and a
// thumbnail classifier over it classifies a small drawn black-and-white page
// in the three alignment modes, with rotations: every answer is a class of
// the pattern with a confidence in 1 ... 100.
#include "FuzzPages.h"
#include "FuzzSupport.h"
#include "classifiers/ThumbnailImageClassifierPattern.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <set>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    Image::SetImageFilePixelLimit(4 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::UseHostFile<Image::IThumbnailImageClassifierPattern>(data, size, u"fuzz.pattern",
        [](Image::IThumbnailImageClassifierPattern& pattern) {
            Fuzz::CheckStoresAndReloads(pattern);
            std::set<int> classes;
            if(const auto* typed = dynamic_cast<const Image::CThumbnailImageClassifierPattern*>(&pattern)) {
                for(int i = 0; i < typed->GetClasses().Size(); ++i) {
                    classes.insert(typed->GetClasses()[i]->ClassId);
                }
            }
            static const BObj::CPtr<Image::IImage> page = Fuzz::BlackWhitePage();
            const auto classifier =
                BObj::CreateObject<Image::IThumbnailImageClassifier>(u"Image.ThumbnailImageClassifier");
            classifier->SetPattern(&pattern);
            const auto params = BObj::CreateObject<Image::IThumbnailImageClassificationParams>(
                u"Image.ThumbnailImageClassificationParams");
            params->SetUseRotations(true);
            for(const int mode : {Image::TAM_None, Image::TAM_Reduced, Image::TAM_FullSize}) {
                params->SetAlignmentMode(mode);
                BObj::CArray<Image::CThumbnailClassificationResult> results;
                classifier->Classify(page.Ptr(), params.Ptr(), results, nullptr);
                for(const Image::CThumbnailClassificationResult& result : results) {
                    if(result.Confidence < 1 || result.Confidence > 100 || classes.count(result.ClassId) == 0) {
                        std::fprintf(stderr, "a classification answers a class the pattern lacks or a confidence "
                                             "outside 1 ... 100\n");
                        std::abort();
                    }
                }
            }
        });
    return 0;
}
