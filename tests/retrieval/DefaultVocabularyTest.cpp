// The default vocabularies that ship beside the module: the patterns manager
// finds them without any shared-files root, of the kinds and sizes the TARF
// features of kind 0 need, and they assign the descriptors of a rendered
// image to many different words.
#include "TextPageRenderer.h"
#include "VocabularyImages.h"
#include "features/TARFFeaturesExtractor.h"
#include "modelstore/PatternsManager.h"
#include "retrieval/VisualWordsAssigner.h"
#include "support/SharedRoots.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <set>

namespace {

using PatternPtr = BObj::CPtr<const Image::IDescriptorsClustersPattern>;

TEST(DefaultVocabulary, ThePatternsOfKindZeroShipBesideTheModule)
{
    const TestSupport::CSharedRoots noRoots("");
    Image::ReleaseAnalysisPatternsManager();
    const auto manager = Image::GetAnalysisPatternsManager();
    const PatternPtr central = manager->GetDescriptorsClustersPattern<Image::IDescriptorsClustersPattern>(9);
    const PatternPtr neighbours = manager->GetDescriptorsClustersPattern<Image::IDescriptorsClustersPattern>(4);
    EXPECT_EQ(central->GetVersion(), u"sift.256.1");
    EXPECT_FALSE(central->IsBinary());
    EXPECT_EQ(central->GetClusters()[0].Centre->GetFloatsCount(), 128);
    EXPECT_GT(central->GetClusters().Size(), 200);
    EXPECT_LE(central->GetClusters().Size(), 256);
    EXPECT_EQ(neighbours->GetVersion(), u"brisk.128.1");
    EXPECT_TRUE(neighbours->IsBinary());
    EXPECT_EQ(neighbours->GetClusters()[0].Centre->GetBitsCount(), 512);
    EXPECT_GT(neighbours->GetClusters().Size(), 100);
    EXPECT_LE(neighbours->GetClusters().Size(), 128);

    // An image the vocabularies were not made from spreads over many words.
    const auto image = RetrievalTests::RenderVocabularyImage(101, 400, 300, RegionTests::FindPageFont());
    const auto params = BObj::CreateObject<Image::ITARFDetectorParams>(u"Image.Analysis.TARFDetectorParams");
    params->SetDetectorKind(0);
    const auto extractor = BObj::CreateObject<Image::ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor");
    extractor->SetImage(image.Ptr());
    BObj::CArray<CTARFFeature> features;
    extractor->Extract(params.Ptr(), features);
    ASSERT_GT(features.Size(), 100);
    Image::CVisualWordsAssigner centralWords;
    centralWords.InitializeFromPattern(*central, false);
    Image::CVisualWordsAssigner neighbourWords;
    neighbourWords.InitializeFromPattern(*neighbours, false);
    std::set<int> centralSeen;
    std::set<int> neighbourSeen;
    for(const CTARFFeature& feature : features) {
        centralSeen.insert(centralWords.FindNearestWord(*feature.CentralPoint.Descriptor));
        neighbourSeen.insert(neighbourWords.FindNearestWord(*feature.FirstNeighbour.Descriptor));
    }
    EXPECT_GT(centralSeen.size(), 10u);
    EXPECT_GT(neighbourSeen.size(), 10u);
    Image::ReleaseAnalysisPatternsManager();
}

} // namespace
