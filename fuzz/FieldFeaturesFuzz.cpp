// The fixed-form field filter's stored field features (no class name before
// them): what loads must store and load again with the same vector length
// and working size.
#include "FuzzSupport.h"
#include "forms/FixedFormsFieldFiltering.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

BObj::CPtr<Image::IFixedFormsFieldFeature> load(Image::IFixedFormsFieldFiltering& filter, BObj::CMemoryFile& file)
{
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    return filter.LoadFieldFeatures(archive);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size > INT_MAX) {
        return 0;
    }
    const auto filter =
        BObj::CreateObject<Image::IFixedFormsFieldFiltering>(Image::FixedFormsFieldFilteringClassName);
    Fuzz::RunGuarded([&] {
        BObj::CMemoryFile in(data, static_cast<int>(size));
        in.SetFileName(u"fuzz.features");
        const BObj::CPtr<Image::IFixedFormsFieldFeature> features = load(*filter, in);
        BObj::CMemoryFile out;
        {
            BObj::CArchive archive(out, BObj::CArchive::Storing);
            filter->SaveFieldFeatures(archive, features.Ptr());
        }
        out.Seek(0, BObj::CBaseFile::Begin);
        // A refused reload is a fault here, not bad input: the guard would take it as handled.
        BObj::CPtr<Image::IFixedFormsFieldFeature> again;
        try {
            again = load(*filter, out);
        } catch(const BObj::CCheckError& e) {
            std::fprintf(stderr, "stored field features do not load again: %s\n", e.what());
            std::abort();
        }
        if(again->GetFeatureVector().Size() != features->GetFeatureVector().Size()
            || again->GetWorkingSize() != features->GetWorkingSize()) {
            std::abort();
        }
    });
    return 0;
}
