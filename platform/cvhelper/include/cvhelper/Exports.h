// The plain exports of the OpenCV helper library: a create and a release
// function per object kind, looked up by name by whoever loads the library,
// and the switch of OpenCV's own threads.
// A create export returns null when it cannot make the object; a release
// export accepts null.
#pragma once
#include "cvhelper/Interfaces.h"

#define CVHELPER_EXPORT __attribute__((visibility("default")))

namespace cvHelper {

// The export names of an object kind T.
template<class T>
struct CExports;

#define CVHELPER_EXPORTS(Interface, create, release)                                                                   \
    template<>                                                                                                         \
    struct CExports<Interface> {                                                                                       \
        using CCreate = Interface* (*)();                                                                              \
        using CRelease = void (*)(Interface*);                                                                         \
        static constexpr const char* Create = create;                                                                  \
        static constexpr const char* Release = release;                                                                \
    }

CVHELPER_EXPORTS(IBRISKFeaturePointsDetector, "CreateBRISKFeaturePointsDetector", "ReleaseBRISKFeaturePointsDetector");
CVHELPER_EXPORTS(IORBFeaturePointsExtractor, "CreateORBFeaturePointsExtractor", "ReleaseORBFeaturePointsExtractor");
CVHELPER_EXPORTS(IKAZEFeaturePointsDetector, "CreateKAZEFeaturePointsDetector", "ReleaseKAZEFeaturePointsDetector");
CVHELPER_EXPORTS(IAKAZEFeaturePointsDetector, "CreateAKAZEFeaturePointsDetector", "ReleaseAKAZEFeaturePointsDetector");
CVHELPER_EXPORTS(ISIFTFeaturePointsExtractor, "CreateSIFTFeaturePointsExtractor", "ReleaseSIFTFeaturePointsExtractor");
CVHELPER_EXPORTS(ICascadeClassifier, "CreateCvCascadeClassifier", "ReleaseCvCascadeClassifier");
CVHELPER_EXPORTS(ICvColorConverter, "CreateCvColorConverter", "ReleaseCvColorConverter");
CVHELPER_EXPORTS(IFeaturesMatcher, "CreateKdTreesMatcher", "ReleaseFeaturesMatcher");
CVHELPER_EXPORTS(IBinaryFeaturesMatcher, "CreateHierarchicalClusteringTreesMatcher", "ReleaseBinaryFeaturesMatcher");

#undef CVHELPER_EXPORTS

constexpr const char* BeginSerialLoopsExport = "BeginCvSerialLoops";
constexpr const char* EndSerialLoopsExport = "EndCvSerialLoops";

} // namespace cvHelper

extern "C" {
CVHELPER_EXPORT cvHelper::IBRISKFeaturePointsDetector* CreateBRISKFeaturePointsDetector();
CVHELPER_EXPORT void ReleaseBRISKFeaturePointsDetector(cvHelper::IBRISKFeaturePointsDetector* object);
CVHELPER_EXPORT cvHelper::IORBFeaturePointsExtractor* CreateORBFeaturePointsExtractor();
CVHELPER_EXPORT void ReleaseORBFeaturePointsExtractor(cvHelper::IORBFeaturePointsExtractor* object);
CVHELPER_EXPORT cvHelper::IKAZEFeaturePointsDetector* CreateKAZEFeaturePointsDetector();
CVHELPER_EXPORT void ReleaseKAZEFeaturePointsDetector(cvHelper::IKAZEFeaturePointsDetector* object);
CVHELPER_EXPORT cvHelper::IAKAZEFeaturePointsDetector* CreateAKAZEFeaturePointsDetector();
CVHELPER_EXPORT void ReleaseAKAZEFeaturePointsDetector(cvHelper::IAKAZEFeaturePointsDetector* object);
CVHELPER_EXPORT cvHelper::ISIFTFeaturePointsExtractor* CreateSIFTFeaturePointsExtractor();
CVHELPER_EXPORT void ReleaseSIFTFeaturePointsExtractor(cvHelper::ISIFTFeaturePointsExtractor* object);
CVHELPER_EXPORT cvHelper::ICascadeClassifier* CreateCvCascadeClassifier();
CVHELPER_EXPORT void ReleaseCvCascadeClassifier(cvHelper::ICascadeClassifier* object);
CVHELPER_EXPORT cvHelper::ICvColorConverter* CreateCvColorConverter();
CVHELPER_EXPORT void ReleaseCvColorConverter(cvHelper::ICvColorConverter* object);
CVHELPER_EXPORT cvHelper::IFeaturesMatcher* CreateKdTreesMatcher();
CVHELPER_EXPORT void ReleaseFeaturesMatcher(cvHelper::IFeaturesMatcher* object);
CVHELPER_EXPORT cvHelper::IBinaryFeaturesMatcher* CreateHierarchicalClusteringTreesMatcher();
CVHELPER_EXPORT void ReleaseBinaryFeaturesMatcher(cvHelper::IBinaryFeaturesMatcher* object);
// OpenCV runs its parallel loops on the calling threads alone from a begin
// to its end (for callers that run extractions on several threads at once);
// requests nest, the last end gives OpenCV its threads back. Neither throws.
CVHELPER_EXPORT void BeginCvSerialLoops();
CVHELPER_EXPORT void EndCvSerialLoops();
}
