// The checklist of the names the module registers: every class with the
// object factory, every layer class and model name with the ML layer, by the
// subsystem that implements it. Tests compare what a loaded module
// registers with the names of the subsystems built so far.
#pragma once
#include <array>
#include <initializer_list>
#include <string_view>

namespace Image::RegisteredNames {

enum class TRegistry {
    ObjectFactory,
    LayerClass,
    ModelName,
};

struct CName {
    int Subsystem;
    TRegistry Registry;
    const char* Name;
};

// The subsystems whose units the module holds so far: each subsystem adds
// its number here when all its classes have landed.
inline constexpr std::initializer_list<int> BuiltSubsystems = {1};
// The names already registered by subsystems that have landed in part.
inline constexpr std::initializer_list<const char*> LandedNames = {
    "CoordinatesBlobFiller",
    "Image.Analysis.BicycleGanDataFiller",
};

constexpr TRegistry F = TRegistry::ObjectFactory;
constexpr TRegistry L = TRegistry::LayerClass;
constexpr TRegistry M = TRegistry::ModelName;

inline constexpr CName All[] = {
    {1, F, "Image.AnalysisPatternsManager"},
    {1, F, "Image.ImageAnalysisPatternsReleaser"},

    {4, M, "CalibratedClassifierModel"},
    {4, F, "CoordinatesBlobFiller"},
    {4, F, "Image.Analysis.BicycleGanDataFiller"},
    {4, F, "Image.Analysis.CnnFullyConnectedSparseLayer"},
    {4, L, "Image.Analysis.CnnSparseConvLayer"},
    {4, L, "Image.Analysis.CnnSparseLayerWithQuantizationByte"},
    {4, L, "Image.Analysis.CnnSparseLayerWithQuantizationShort"},
    {4, L, "Image.Analysis.ConvByteQuantizedLayer"},
    {4, L, "Image.Analysis.ConvShortQuantizedLayer"},
    {4, L, "Image.Analysis.ConvSparseLayer"},
    {4, F, "Image.Analysis.SparseFloatMatrixClassName"},
    {4, F, "Image.Analysis.SparseMatrixWithByteCodeBookClassName"},
    {4, F, "Image.Analysis.SparseMatrixWithShortCodeBookClassName"},
    {4, F, "Image.FT.ChiSquareFeaturesTransformerClassName"},
    {4, F, "Image.FT.FeaturesBinarizationTransformerClassName"},
    {4, M, "Image.FT.FeaturesTransformingModelClassName"},
    {4, F, "Image.FT.LinearClassifierFeaturesTransformerClassName"},
    {4, F, "Image.FT.MinMaxFeaturesTransformerClassName"},
    {4, F, "Image.FT.PolynomialFeaturesTransformerClassName"},
    {4, F, "Image.FT.RBFSamplerFeaturesTransformerClass"},
    {4, F, "Image.FT.SequentalFeaturesTransfromerClassName"},

    {5, F, "Image.Analysis.CRAFTTextObject"},
    {5, F, "Image.Analysis.DetectedObjects"},
    {5, F, "Image.Analysis.FASTText.Metaparams"},
    {5, F, "Image.Analysis.FASTTextObject"},
    {5, F, "Image.Analysis.FindText.CRAFTMetaparams"},
    {5, F, "Image.Analysis.FindText.SeglinksMetaparams"},
    {5, F, "Image.Analysis.LineTracker"},
    {5, F, "Image.Analysis.SegLinks"},
    {5, F, "Image.Analysis.SegLinksDetectorParams"},
    {5, F, "Image.Analysis.TextDetectorBuilder"},

    {6, F, "Image.Analysis.FindTextOnPhoto"},
    {6, F, "Image.TextOnNaturalScenesFinderParams"},

    {7, F, "Image.Analysis.BicycleGan"},
    {7, F, "Image.Analysis.DefectDetector.Metaparams"},
    {7, F, "Image.Analysis.FaceAlignment"},
    {7, F, "Image.Analysis.FaceDetector"},
    {7, F, "Image.Analysis.FaceDetectorParams"},
    {7, F, "Image.Analysis.FragmentOrientationClassifier"},
    {7, F, "Image.Analysis.GlareDetector.Metaparams"},
    {7, F, "Image.Analysis.ImageContentClassifier"},
    {7, F, "Image.Analysis.ImageSourceClassifier"},
    {7, F, "Image.Analysis.ImageTypeClassifierMobile"},
    {7, F, "Image.Analysis.LanguageGroupDetector"},
    {7, F, "Image.Analysis.LanguageGroupDetectorMobile"},
    {7, F, "Image.Analysis.Orientation"},
    {7, F, "Image.Analysis.OrientationDetector"},
    {7, F, "Image.Analysis.QualityAssessment"},
    {7, F, "Image.Analysis.QualityAssessor.Metaparams"},
    {7, F, "Image.Analysis.StampCleaner"},
    {7, F, "Image.Analysis.StampCleaner.StampCleanerCnnParams"},
    {7, F, "Image.Analysis.TextSizeEvaluator"},
    {7, F, "Image.Analysis.TypeClassifier.BeforeCropPreprocessor"},
    {7, F, "Image.Analysis.TypeClassifier.CropPreprocessor"},
    {7, F, "Image.Analysis.TypeClassifier.ResizePreprocessor"},
    {7, F, "Image.Analysis.VanishPointFinder"},
    {7, F, "Image.Analysis.VectorImageTextSize"},
    {7, F, "Image.Analysis.VectorImageTextSizeDetector"},
    {7, F, "Image.DIQClassifierClassName"},
    {7, F, "Image.GlareDetectorFeaturesConverter"},
    {7, F, "Image.GlareDetectorFeaturesConverterParams"},
    {7, F, "Image.WritingTypeClassifier"},
    {7, F, "StampCleanerBlobFiller"},

    {8, F, "Image.Analysis.AKAZEDetectorParams"},
    {8, F, "Image.Analysis.AKAZEFeaturesExtractor"},
    {8, F, "Image.Analysis.BRISKDetectorParams"},
    {8, F, "Image.Analysis.BRISKFeaturesExtractor"},
    {8, F, "Image.Analysis.FASTDetectorParams"},
    {8, F, "Image.Analysis.FASTFeaturesDetector"},
    {8, F, "Image.Analysis.FeaturePointsMatcher"},
    {8, F, "Image.Analysis.GaborFilterBankBuilder"},
    {8, F, "Image.Analysis.KAZEFeaturesExtractor"},
    {8, F, "Image.Analysis.ORBDetectorParams"},
    {8, F, "Image.Analysis.ORBExtractorParams"},
    {8, F, "Image.Analysis.ORBFeaturesExtractor"},
    {8, F, "Image.Analysis.SIFTDetectorParams"},
    {8, F, "Image.Analysis.SIFTFeaturesExtractor"},
    {8, F, "Image.Analysis.TARFDetectorParams"},
    {8, F, "Image.Analysis.TARFFeaturesExtractor"},
    {8, F, "Image.Analysis.WordCentroidDetectorParams"},
    {8, F, "Image.Analysis.WordCentroidFeaturesExtractor"},

    {9, F, "Image.Analysis.InvertedLshMatchIndexWithBTrees"},
    {9, F, "Image.Analysis.InvertedLshMatchIndexWithHashTables"},

    {10, F, "Image.Analysis.GeometricHashDescriptorCalculator"},
    {10, F, "Image.Analysis.GistDescriptorCalculator"},
    {10, F, "Image.Analysis.ImageRetrievalIndexBasedOnGeometricHash"},
    {10, F, "Image.Analysis.ImageRetrievalIndexBasedOnGistis"},
    {10, F, "Image.Analysis.ImageRetrievalIndexBasedOnTarfs"},
    {10, F, "Image.Analysis.LowResDescriptorProcessor"},
    {10, F, "Image.Analysis.SimilarityEstimation"},
    {10, F, "Image.Analysis.SpatialPyramidBoVWDescriptorCalculator"},
    {10, F, "Image.DescriptorsClustersPattern"},
    {10, F, "Image.VisualWordsGenerator"},

    {11, F, "Image.Analysis.IDCardsClassifier"},
    {11, F, "Image.Analysis.IDReader"},
    {11, F, "Image.Analysis.IDReader.DocumentModel.Internal"},
    {11, F, "Image.Analysis.IDReader.DocumentModelBuilder"},
    {11, F, "Image.Analysis.IDReader.DocumentReaderTrainer"},
    {11, F, "Image.Analysis.IDReader.DocumentReaderTrainerConfig"},
    {11, F, "Image.Analysis.IDReader.FieldModel.Internal"},
    {11, F, "Image.Analysis.IDReader.FindTextClassifiedGenerator"},
    {11, F, "Image.Analysis.IDReader.FindTextGenerator"},
    {11, F, "Image.Analysis.IDReader.HeuristicClassifier"},
    {11, F, "Image.Analysis.IDReader.HeuristicClassifierData"},
    {11, F, "Image.Analysis.IDReader.MlHypothesesClassifier"},
    {11, F, "Image.Analysis.IDReader.MlHypothesesClassifierData"},
    {11, F, "Image.Analysis.IDReader.NaiveClassifier"},
    {11, F, "Image.Analysis.IDReader.NaiveClassifierData"},
    {11, F, "Image.Analysis.IDReader.PageModel.Internal"},
    {11, F, "Image.Analysis.IdentityDocumentPreprocessor"},
    {11, F, "Image.Analysis.PassportCrop"},
    {11, F, "Image.Analysis.PassportCropHypothesis"},
    {11, F, "Image.Analysis.PassportCropResizePreprocessor"},
    {11, F, "Image.Analysis.PassportHypothesisClassifier"},
    {11, F, "Image.Analysis.PassportOrientationClassifier"},
    {11, F, "Image.Analysis.QuintavalDocumentInstanceSegmentator"},
    {11, F, "Image.Analysis.QuintavalIDCrop"},

    {12, F, "Image.Analysis.LogoFinder"},
    {12, F, "Image.Analysis.LogoPattern"},
    {12, F, "Image.Analysis.LogoPatternBuilder"},
    {12, F, "Image.OfficialDocumentFinderClass"},
    {12, F, "Image.OfficialDocumentPattern"},
    {12, F, "Image.OfficialDocumentPatternBuilderClass"},

    {13, F, "Image.Analysis.CnnDistortionImageTransformerClass"},
    {13, F, "Image.Analysis.CnnDistortionImageTransformerParamsClass"},
    {13, F, "Image.Analysis.CnnFeaturesExtractorClass"},
    {13, F, "Image.ImageClassifierWithCnnFeatures"},
    {13, F, "Image.ImageClassifierWithCnnFeaturesModel"},
    {13, F, "Image.ImageClassifierWithCnnFeaturesTrainer"},
    {13, F, "Image.ImageClassifierWithCnnFeaturesTrainerParams"},
    {13, F, "Image.LegacyThumbnailImageClassifier"},
    {13, F, "Image.LegacyThumbnailImageClassifierTrainer"},
    {13, F, "Image.ThumbnailImageClassificationParams"},
    {13, F, "Image.ThumbnailImageClassifier"},
    {13, F, "Image.ThumbnailImageClassifierPattern"},
    {13, F, "Image.ThumbnailImageClassifierTrainer"},
    {13, F, "Image.ThumbnailImageClassifierTrainingParams"},
    {13, F, "Image.ThumbnailImageTrainingResultClassName"},

    {14, F, "Image.Analysis.FixedForms.Metaparams"},
    {14, F, "Image.Analysis.FixedForms.VariationsFiltering"},
    {14, F, "Image.Analysis.FixedForms.VariationsMetaparams"},
    {14, F, "Image.Analysis.FixedFormsFeaturesDetectorParams"},
    {14, F, "Image.Analysis.FixedFormsFeaturesExtractor"},
    {14, F, "Image.Analysis.FixedFormsFieldFiltering"},
    {14, F, "Image.Analysis.FixedFormsMarkupFeaturesExtractor"},
    {14, F, "Image.Analysis.FixedFormsSRIFParams"},
};

constexpr bool IsBuilt(const CName& name)
{
    for(const int built : BuiltSubsystems) {
        if(built == name.Subsystem) {
            return true;
        }
    }
    for(const char* landed : LandedNames) {
        if(std::string_view(landed) == name.Name) {
            return true;
        }
    }
    return false;
}

} // namespace Image::RegisteredNames
