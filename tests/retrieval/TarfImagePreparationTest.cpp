// The TARF retrieval index's images prepared away from it: preparers running
// on several threads at once, their images added in order, give the index
// that AddImage of the same images builds; an image whose features were not
// extracted is extracted by the index when its identity is new; images of
// another index are refused. The search verifies its pairs on the threads
// asked, with the same pairs in the same order at any count.
#include "RetrievalScenes.h"
#include "retrieval/ImageRetrievalIndexBasedOnTarfs.h"
#include "retrieval/ImageCatalogue.h"
#include "features/TexturedScene.h"
#include "modelstore/PatternsManager.h"
#include "support/ErrorChecks.h"
#include "support/SharedRoots.h"
#include "support/TestImages.h"
#include "brioobj/Factory.h"
#include "brioobj/String.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using BObj::CPtr;
using Image::IImage;
using Image::IImageRetrievalIndex;
using Image::IImageRetrievalIndexWithPreparation;
using Image::IPreparedRetrievalImage;
using Image::IRetrievalImagePreparer;
using namespace RetrievalTests::SceneSetImages;

using RetrievalTests::CDefaultVocabulary;

// Opens a new, empty index in its "hash tables" form, ready for AddImage or for preparers. The
// caller closes it.
CPtr<IImageRetrievalIndex> NewIndex()
{
    const auto index =
        BObj::CreateObject<IImageRetrievalIndex>(u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs");
    index->Create(u"hash tables");
    return index;
}

// The preparation calls belong to a second interface of the same index object, reached by a cast,
// so the reference is good only while the index lives.
IImageRetrievalIndexWithPreparation& Preparation(IImageRetrievalIndex& index)
{
    auto* preparation = dynamic_cast<IImageRetrievalIndexWithPreparation*>(&index);
    EXPECT_NE(preparation, nullptr);
    return *preparation;
}

using TVerifiedPair = std::tuple<uint32_t, uint32_t, int, double>;

// Every verified pair with its inliers and score, in the order found.
std::vector<TVerifiedPair> VerifiedPairs(IImageRetrievalIndex& index)
{
    const CPtr<Image::IMatchedImagesPairs> pairs = index.FindAllSimilarPairs(nullptr);
    std::vector<TVerifiedPair> found;
    // The id 0xFFFFFFFF marks the end of the pairs, so no image may carry it. Pairs are kept
    // unsorted, which makes a comparison of two results check their order as well.
    for(Image::CMatchedImagesPair pair = pairs->GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
        pair = pairs->GetNextImagesPair()) {
        found.emplace_back(pair.ThisImageId, pair.OtherImageId, pair.InliersCount, pair.Score);
    }
    return found;
}

// Builds two indexes over the same scenes, one by AddImage and one through preparers on threads,
// and requires equal search results from both.
TEST(TarfImagePreparation, ImagesPreparedOnThreadsAndAddedInOrderMakeTheIndexAddImageMakes)
{
    // Declared before the indexes, so it is destroyed after them.
    const CDefaultVocabulary vocabulary;
    const auto direct = NewIndex();
    // The image id is the position in the scene set, so names such as Original and ExactCopy serve
    // both as positions and as ids in the results.
    for(int i = 0; i < static_cast<int>(RetrievalTests::SceneSet().size()); i++) {
        direct->AddImage(i, BObj::Sprintf(u"image-%d", i), RetrievalTests::SceneSet()[i].Ptr());
    }

    const auto prepared = NewIndex();
    constexpr int Threads = 3;
    std::vector<CPtr<IRetrievalImagePreparer>> preparers;
    for(int t = 0; t < Threads; t++) {
        // Each worker gets a preparer of its own, made here before any thread starts, so no
        // preparer is shared between threads.
        preparers.push_back(Preparation(*prepared).CreateImagePreparer());
    }
    // Sized in full beforehand: workers assign to separate elements and the vector never
    // reallocates under them, so no lock is needed.
    std::vector<CPtr<IPreparedRetrievalImage>> images(RetrievalTests::SceneSet().size());
    std::vector<std::thread> workers;
    for(int t = 0; t < Threads; t++) {
        workers.emplace_back([&, t] {
            // Images are dealt out by stride. With 7 images and 3 threads, thread 0 takes 0, 3 and
            // 6, thread 1 takes 1 and 4, thread 2 takes 2 and 5.
            for(std::size_t i = static_cast<std::size_t>(t); i < images.size(); i += Threads) {
                images[i] = preparers[static_cast<std::size_t>(t)]->Identify(RetrievalTests::SceneSet()[i].Ptr());
                // The exact copy needs no features of its own.
                if(i != ExactCopy) {
                    preparers[static_cast<std::size_t>(t)]->ExtractFeatures(*images[i]);
                }
            }
        });
    }
    // All workers must have finished before the images are read below.
    for(std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(images[ExactCopy]->GetIdentity(), images[Original]->GetIdentity());
    EXPECT_NE(images[Unrelated]->GetIdentity(), images[Original]->GetIdentity());
    EXPECT_FALSE(images[ExactCopy]->HasFeatures());
    // Adding stays on one thread and in id order, whatever order the workers finished in, to match
    // how the direct index was filled.
    for(int i = 0; i < static_cast<int>(images.size()); i++) {
        Preparation(*prepared).AddPreparedImage(i, BObj::Sprintf(u"image-%d", i), *images[static_cast<std::size_t>(i)]);
    }

    // Seven images count as six unique ones because the exact copy has the original's identity. It
    // was added without features, so it must be recognised by identity alone.
    EXPECT_EQ(prepared->GetImagesCount(), 7);
    EXPECT_EQ(prepared->GetUniqueImagesCount(), 6);
    BObj::CArray<int> copies;
    prepared->GetDuplicates(ExactCopy, copies);
    ASSERT_EQ(copies.Size(), 1);
    EXPECT_EQ(copies[0], Original);
    const std::vector<TVerifiedPair> pairs = VerifiedPairs(*prepared);
    // Compares ids, inlier counts, scores and order, with scores required to be exactly equal.
    EXPECT_EQ(pairs, VerifiedPairs(*direct));
    // The near duplicates of the scene are among them.
    for(const int view : {Turned, Scaled, Cropped}) {
        // Only the order (view, Original) is accepted here, while the test below takes a pair
        // either way round.
        EXPECT_TRUE(std::any_of(pairs.begin(), pairs.end(), [&](const TVerifiedPair& pair) {
            return std::get<0>(pair) == static_cast<uint32_t>(view) && std::get<1>(pair) == Original;
        })) << view;
    }
    direct->Close();
    prepared->Close();
}

TEST(TarfImagePreparation, PairsVerifiedOnAnyNumberOfThreadsAreTheSame)
{
    const CDefaultVocabulary vocabulary;
    // The in-memory and the B-tree forms.
    for(const char16_t* folder : {u"hash tables", u""}) {
        const auto index =
            BObj::CreateObject<IImageRetrievalIndex>(u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs");
        index->Create(folder);
        for(int i = 0; i < static_cast<int>(RetrievalTests::SceneSet().size()); i++) {
            index->AddImage(i, BObj::Sprintf(u"image-%d", i), RetrievalTests::SceneSet()[i].Ptr());
        }
        // Both steps come after the last image is added and before the first search, for either
        // form.
        index->SortIndexTables(nullptr);
        index->BuildIndex(nullptr);
        auto* threads = dynamic_cast<Image::IImageRetrievalIndexWithSearchThreads*>(index.Ptr());
        ASSERT_NE(threads, nullptr);
        threads->SetSearchThreads(1);
        // The result on one thread is the reference for the other counts.
        const std::vector<TVerifiedPair> oneThread = VerifiedPairs(*index);
        // Without this check, empty results would also compare equal and the test would prove
        // nothing.
        for(const int view : {Turned, Scaled, Cropped}) {
            EXPECT_TRUE(std::any_of(oneThread.begin(), oneThread.end(), [&](const TVerifiedPair& pair) {
                return (std::get<0>(pair) == static_cast<uint32_t>(view) && std::get<1>(pair) == Original) ||
                       (std::get<0>(pair) == Original && std::get<1>(pair) == static_cast<uint32_t>(view));
            })) << view;
        }
        // Zero is an accepted count, unlike the negative one below. The counts change on the same
        // open index, so repeated searches must also agree.
        for(const int count : {3, 0, 2}) {
            threads->SetSearchThreads(count);
            EXPECT_EQ(VerifiedPairs(*index), oneThread) << count;
        }
        EXPECT_NE(TestSupport::InternalErrorSource([&] { threads->SetSearchThreads(-1); }), "");
        index->Close();
    }
}

TEST(TarfImagePreparation, AnImageOfANewIdentityWithoutFeaturesIsExtractedByTheIndex)
{
    const CDefaultVocabulary vocabulary;
    const auto index = NewIndex();
    const CPtr<IRetrievalImagePreparer> preparer = Preparation(*index).CreateImagePreparer();
    const CPtr<IPreparedRetrievalImage> original = preparer->Identify(RetrievalTests::SceneSet()[Original].Ptr());
    // The identity a preparer gives must be the one calculated directly from the same image.
    EXPECT_EQ(original->GetIdentity(), Image::CalculateImageIdentity(RetrievalTests::SceneSet()[Original].Ptr()));
    EXPECT_FALSE(original->HasFeatures());
    // ExtractFeatures was not called for either image, so the index has to extract the features
    // itself while adding.
    Preparation(*index).AddPreparedImage(0, u"original", *original);
    Preparation(*index).AddPreparedImage(1, u"unrelated", *preparer->Identify(RetrievalTests::SceneSet()[Unrelated].Ptr()));

    BObj::CArray<Image::CSimilarImage> similar;
    // Finding the turned view shows that the original's features did reach the index. The single
    // result also shows that the unrelated image does not match. Ids here are those given on
    // adding, 0 and 1, not scene positions.
    index->FindSimilarImages(RetrievalTests::SceneSet()[Turned].Ptr(), similar);
    ASSERT_EQ(similar.Size(), 1);
    EXPECT_EQ(similar[0].ImageIndex, 0);
    index->Close();
}

TEST(TarfImagePreparation, ImagesPreparedForAnotherIndexOrAnEarlierOpeningAreRefused)
{
    const CDefaultVocabulary vocabulary;
    const auto index = NewIndex();
    const auto other = NewIndex();
    // The preparer is a temporary, released at the end of this statement, while the prepared image
    // is kept and used further on.
    const CPtr<IPreparedRetrievalImage> foreign =
        Preparation(*other).CreateImagePreparer()->Identify(RetrievalTests::SceneSet()[Original].Ptr());
    EXPECT_NE(TestSupport::InternalErrorSource([&] { Preparation(*index).AddPreparedImage(0, u"a", *foreign); }), "");
    // A refused image must leave the index as it was, with nothing counted.
    EXPECT_EQ(index->GetImagesCount(), 0);
    const CPtr<IRetrievalImagePreparer> preparer = Preparation(*index).CreateImagePreparer();
    EXPECT_NE(TestSupport::InternalErrorSource([&] { preparer->Identify(nullptr); }), "");
    // The refusal applies to extraction too: a preparer takes only images of its own index.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { preparer->ExtractFeatures(*foreign); }), "");
    // Identified while the index is still open, to be offered again after it is closed and
    // reopened.
    const CPtr<IPreparedRetrievalImage> earlier = preparer->Identify(RetrievalTests::SceneSet()[Original].Ptr());
    index->Close();
    EXPECT_NE(TestSupport::InternalErrorSource([&] { Preparation(*index).CreateImagePreparer(); }), "");
    // The same object is opened again with the same argument, yet the earlier image must be
    // refused: a prepared image belongs to one opening, not just to one index object.
    index->Create(u"hash tables");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { Preparation(*index).AddPreparedImage(0, u"a", *earlier); }), "");
    EXPECT_EQ(index->GetImagesCount(), 0);
    index->Close();
    other->Close();
}

} // namespace
