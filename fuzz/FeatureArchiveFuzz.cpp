// Feature points and descriptors in their archive forms, behind a selector
// byte: 0 a point descriptor, 1 a feature point, 2 a point with its
// descriptor, 3 a TARF feature, 4 a Gabor filter bank (others: the same,
// modulo 5). What loads must
// store and load again, and a loaded descriptor must measure its distance
// to itself.
#include "FuzzSupport.h"
#include "features/FeaturePoints.h"
#include "features/GaborFilterBank.h"
#include "features/PointDescriptor.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <functional>

namespace {

using TForm = std::function<void(BObj::CArchive&)>;

// Serves both the fuzzed bytes and the stored copy. An exception from the callback is not caught
// here, so the caller decides whether it means bad input or a finding.
void Load(const std::uint8_t* data, int size, const TForm& load)
{
    BObj::CMemoryFile in(data, size);
    in.SetFileName(u"fuzz.archive");
    BObj::CArchive archive(in, BObj::CArchive::Loading);
    load(archive);
}

// Stores by `store` and loads the bytes back by `load`; a failure of either aborts.
void CheckRoundTrip(const TForm& store, const TForm& load)
{
    BObj::CMemoryFile out;
    // Covers storing as well as reloading: the record has already loaded once, so an exception
    // from either step is a finding and must not reach the guard.
    try {
        {
            // The scope ends the storing archive before the buffer is read back.
            BObj::CArchive archive(out, BObj::CArchive::Storing);
            store(archive);
        }
        Load(out.GetBuffer(), static_cast<int>(out.GetLength()), load);
    } catch(const BObj::CException&) {
        std::fprintf(stderr, "a loaded feature record does not store and load again\n");
        std::abort();
    }
}

// A Hamming distance must be exactly 0. For float descriptors the test is written as "not greater
// than 0", so a NaN distance passes: a stored infinity gives infinity minus infinity, which is
// NaN, and a comparison with 0 would abort on it.
void CheckDistanceToItself(const Image::IPointDescriptor& descriptor)
{
    const bool isZero = descriptor.IsBinary() ? Image::CalcHammingDistance(descriptor, descriptor) == 0
                                              : !(Image::CalcSquaredL2Distance(descriptor, descriptor) > 0);
    if(!isZero) {
        std::fprintf(stderr, "a loaded descriptor is away from itself\n");
        std::abort();
    }
}

// Measures the distance first, then checks that the descriptor stores and loads. The reloaded copy
// is not compared with the first, so a change in its values goes unnoticed here.
void Descriptor(const std::uint8_t* data, int size)
{
    const BObj::CPtr<Image::CPointDescriptor> loaded(new Image::CPointDescriptor);
    Load(data, size, [&](BObj::CArchive& a) { loaded->Serialize(a); });
    CheckDistanceToItself(*loaded);
    const BObj::CPtr<Image::CPointDescriptor> again(new Image::CPointDescriptor);
    CheckRoundTrip([&](BObj::CArchive& a) { loaded->Serialize(a); }, [&](BObj::CArchive& a) { again->Serialize(a); });
}

// One function serves both directions, and the mode of the archive decides whether the point is
// read or written. In the round trip the storing callback must therefore name the loaded point and
// the loading one the second point.
void Point(const std::uint8_t* data, int size)
{
    CFeaturePoint loaded;
    Load(data, size, [&](BObj::CArchive& a) { Image::SerializeFeaturePoint(a, loaded); });
    CFeaturePoint again;
    CheckRoundTrip([&](BObj::CArchive& a) { Image::SerializeFeaturePoint(a, loaded); },
                   [&](BObj::CArchive& a) { Image::SerializeFeaturePoint(a, again); });
}

// Unlike the plain point, this form has separate load and store functions, which must agree on the
// layout for the round trip to pass.
void PointWithDescriptor(const std::uint8_t* data, int size)
{
    CFeaturePointWithDescriptor loaded;
    Load(data, size, [&](BObj::CArchive& a) { Image::LoadFeaturePointWithDescriptor(a, loaded); });
    // Relies on a load that returns having set the descriptor, since the pointer is dereferenced
    // without a test.
    CheckDistanceToItself(*loaded.Descriptor);
    CFeaturePointWithDescriptor again;
    CheckRoundTrip([&](BObj::CArchive& a) { Image::StoreFeaturePointWithDescriptor(a, loaded); },
                   [&](BObj::CArchive& a) { Image::LoadFeaturePointWithDescriptor(a, again); });
}

// Has no descriptor to measure, so the only demand on a loaded feature is that it stores and loads
// again.
void TARFFeature(const std::uint8_t* data, int size)
{
    CTARFFeature loaded;
    Load(data, size, [&](BObj::CArchive& a) { Image::LoadTARFFeature(a, loaded); });
    CTARFFeature again;
    CheckRoundTrip([&](BObj::CArchive& a) { Image::StoreTARFFeature(a, loaded); },
                   [&](BObj::CArchive& a) { Image::LoadTARFFeature(a, again); });
}

// The second bank starts out newly made, so whatever it holds after the round trip comes from its
// constructor or the stored bytes, not from the first bank.
void GaborFilterBank(const std::uint8_t* data, int size)
{
    const BObj::CPtr<Image::CBaseGaborFilterBank> loaded(new Image::CBaseGaborFilterBank);
    Load(data, size, [&](BObj::CArchive& a) { loaded->Serialize(a); });
    const BObj::CPtr<Image::CBaseGaborFilterBank> again(new Image::CBaseGaborFilterBank);
    CheckRoundTrip([&](BObj::CArchive& a) { loaded->Serialize(a); }, [&](BObj::CArchive& a) { again->Serialize(a); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no selector byte, and the size must fit the int that the memory file
    // takes.
    if(size < 1 || size > INT_MAX) {
        return 0;
    }
    const int rest = static_cast<int>(size - 1);
    Fuzz::RunGuarded([&] {
        // Taking the remainder gives every byte value a form, so no input is wasted on an unknown
        // selector: 8 % 5 = 3 picks the TARF feature.
        switch(data[0] % 5) {
        case 0:
            Descriptor(data + 1, rest);
            break;
        case 1:
            Point(data + 1, rest);
            break;
        case 2:
            PointWithDescriptor(data + 1, rest);
            break;
        case 3:
            TARFFeature(data + 1, rest);
            break;
        // Only remainder 4 gets here. A new form needs its own case and a larger modulus, which
        // also changes the form that existing inputs select.
        default:
            GaborFilterBank(data + 1, rest);
            break;
        }
    });
    return 0;
}
