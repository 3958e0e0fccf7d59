// The identity-document reader's stored result: two bytes each give the
// sizes (1 ... 64) of the source and the result image handed in with the
// bytes that follow; a result that loads is stored and loaded again, its
// field corners read in both images' coordinates.
#include "FuzzSupport.h"
#include "iddocs/IDReaderResult.h"
#include "image/ImageServices.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstdlib>

namespace {

BObj::CPtr<Image::IImage> grayImage(int width, int height)
{
    const BObj::CPtr<Image::IImageServices> services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> image;
    services->CreateGrayImage(image, width, height, 0, Image::ICF_Writable);
    return image;
}

int side(std::uint8_t byte)
{
    return byte % 64 + 1;
}

BObj::CPtr<Image::IDReader::CResult> load(BObj::CMemoryFile& file, Image::IImage* source, Image::IImage* result)
{
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    return Image::IDReader::LoadResult(archive, source, result);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size < 4 || size > INT_MAX) {
        return 0;
    }
    const BObj::CPtr<Image::IImage> source = grayImage(side(data[0]), side(data[1]));
    const BObj::CPtr<Image::IImage> resultImage = grayImage(side(data[2]), side(data[3]));
    Fuzz::RunGuarded([&] {
        BObj::CMemoryFile in(data + 4, static_cast<int>(size - 4));
        in.SetFileName(u"fuzz.result");
        const BObj::CPtr<Image::IDReader::CResult> result = load(in, source.Ptr(), resultImage.Ptr());
        for(int i = 0; i < result->GetFieldCount(); ++i) {
            const BObj::CPtr<Image::IFieldInformation> field = result->GetField(i);
            for(int corner = 0; corner < 4; ++corner) {
                field->GetRoundedCorner(corner);
                field->GetResultCorner(corner);
            }
        }
        BObj::CMemoryFile out;
        {
            BObj::CArchive archive(out, BObj::CArchive::Storing);
            result->Store(archive);
        }
        out.Seek(0, BObj::CBaseFile::Begin);
        if(load(out, source.Ptr(), resultImage.Ptr())->GetFieldCount() != result->GetFieldCount()) {
            std::abort();
        }
    });
    return 0;
}
