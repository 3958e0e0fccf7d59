/*
 * Checks a RANSAC estimation of the projective transform between two sets of feature points, and
 * the refinement of its model by a fit to all inliers. The tests build scenes of matches from a
 * known transform plus wrong matches, call Estimate and then GetResult, and compare the model and
 * inliers with the transform, with fixed bounds or with a second, plainly written estimation. That
 * reference draws from a seeded generator and scores through the image layer's converter, so
 * equality is expected to the last bit. The integer point transfer is compared with the same
 * converter point by point. Bad settings, bad match indices and too few matches or inliers are
 * covered too.
 */
#include "RansacScene.h"
#include "features/AdaptedRansac.h"
#include "math/ProjectiveEquations.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using BObj::CArray;
using Image::CAdaptedRansac;
using RansacTests::CScene;
using RansacTests::ImageSize;
using RansacTests::KnownTransform;
using RansacTests::PointAt;
using RansacTests::Project;

// In order: sample points must be at least 2.3 pixels apart, accepted inliers at least 3 pixels
// apart, a carried point must land less than 3 pixels from its partner, and 500 samples are tried.
// No confidence is given here.
const CAdaptedRansacSettings Settings{2.3, 3.0, 3.0, 500};

// In this scene the matches with an even First index follow the transform and the odd ones are
// wrong, which is what the parity check on the inliers relies on.
TEST(AdaptedRansacTest, RecoversProjectiveTransformWithHalfOutliers)
{
    const CScene scene = RansacTests::HalfOutliers();
    double firstModel[9] = {};
    CArray<CPointMatch> firstInliers;
    // A new estimator is made for each run, so equal results show that the sampling depends on the
    // input alone and not on state left from an earlier estimation.
    for(int run = 0; run < 2; ++run) {
        CAdaptedRansac ransac(Settings);
        ransac.Estimate(scene.First, scene.Second, scene.Matches, ImageSize, ImageSize);
        double model[9] = {};
        CArray<CPointMatch> inliers;
        ransac.GetResult(model, inliers);
        // The four sample matches are not counted: 16 of the 20 true ones at least.
        EXPECT_GE(inliers.Size(), 16);
        EXPECT_LE(inliers.Size(), 16 + 2);
        for(const CPointMatch& m : inliers) {
            EXPECT_EQ(m.First % 2, 0) << m.First;
        }
        // The corners are the hardest places to match: an error in the perspective terms grows
        // with the distance from the sample points.
        for(const auto& [x, y] : {std::pair{0.0, 0.0}, {600.0, 0.0}, {600.0, 500.0}, {0.0, 500.0}}) {
            const CFeaturePointWithDescriptor expected = Project(KnownTransform, x, y);
            const CFeaturePointWithDescriptor found = Project(model, x, y);
            EXPECT_NEAR(found.Point.Position.x, expected.Point.Position.x, 3.0);
            EXPECT_NEAR(found.Point.Position.y, expected.Point.Position.y, 3.0);
        }
        if(run == 0) {
            std::copy(model, model + 9, firstModel);
            firstInliers = inliers;
        } else {
            // Compared exactly, without a tolerance: the same samples in the same order must give
            // the same bits.
            for(int k = 0; k < 9; ++k) {
                EXPECT_EQ(model[k], firstModel[k]);
            }
            ASSERT_EQ(inliers.Size(), firstInliers.Size());
        }
    }
}

// Four matches would all go into the sample and leave none to verify the model, so five is the
// least that Estimate takes. Each later case spoils only the fifth match, with an index outside
// one of the two point arrays.
TEST(AdaptedRansacTest, FourMatchesAndBadSettingsAreInternalErrors)
{
    CScene scene = RansacTests::HalfOutliers();
    scene.Matches.SetSize(4);
    CAdaptedRansac ransac(Settings);
    EXPECT_THROW(ransac.Estimate(scene.First, scene.Second, scene.Matches, ImageSize, ImageSize), BObj::CInternalError);
    scene.Matches.SetSize(5);
    scene.Matches[4].Second = 1000;
    EXPECT_THROW(ransac.Estimate(scene.First, scene.Second, scene.Matches, ImageSize, ImageSize), BObj::CInternalError);
    // One past the last point of either array.
    scene.Matches[4] = CPointMatch{scene.First.Size(), 0};
    EXPECT_THROW(ransac.Estimate(scene.First, scene.Second, scene.Matches, ImageSize, ImageSize), BObj::CInternalError);
    scene.Matches[4] = CPointMatch{0, scene.Second.Size()};
    EXPECT_THROW(ransac.Estimate(scene.First, scene.Second, scene.Matches, ImageSize, ImageSize), BObj::CInternalError);
    double model[9] = {};
    // Four inliers get past the early return for fewer than four, which the last test checks. The
    // match list still holds the index one past the end of Second.
    CArray<CPointMatch> inliers = {CPointMatch{0, 0}, CPointMatch{2, 2}, CPointMatch{4, 4}, CPointMatch{6, 6}};
    EXPECT_THROW(Image::RefineProjectiveModel(Settings, scene.First, scene.Second, scene.Matches, ImageSize, ImageSize,
                                              model, inliers),
                 BObj::CInternalError);
    // A sample distance of zero is refused by the constructor already, whereas an inlier spacing
    // of zero is a valid setting that later tests use.
    EXPECT_THROW(CAdaptedRansac(CAdaptedRansacSettings{0.0, 3.0, 3.0, 10}), BObj::CInternalError);
}

// Five exact matches: every sample of four leaves one inlier, the fifth.
TEST(AdaptedRansacTest, FiveMatchesAndSampleNeverCountsItself)
{
    CScene scene;
    // The points lie far apart, so no sample is degenerate and no inlier is crowded out by
    // another.
    for(const auto& [x, y] : {std::pair{30.0, 40.0}, {500.0, 60.0}, {520.0, 420.0}, {50.0, 450.0}, {260.0, 230.0}}) {
        scene.Add(PointAt(x, y), Project(KnownTransform, x, y));
    }
    CAdaptedRansac ransac(Settings);
    ransac.Estimate(scene.First, scene.Second, scene.Matches, ImageSize, ImageSize);
    double model[9] = {};
    CArray<CPointMatch> inliers;
    ransac.GetResult(model, inliers);
    // The count would be 5 if the sample's own matches were included. They fit by construction and
    // so say nothing about the model.
    EXPECT_EQ(inliers.Size(), 1);
}

// Samples with points 2 pixels apart are degenerate at 2.3: with every
// point crowded near another, no model is ever made.
TEST(AdaptedRansacTest, CrowdedPointsGiveNoModelAndCrowdedInliersCountOnce)
{
    CScene crowded;
    // The points stand at x = 100, 102, ... 110. At most three of six in a row can be chosen
    // without two neighbours, for example 100, 104 and 108, so every sample of four holds a pair 2
    // pixels apart, below the limit of 2.3.
    for(int i = 0; i < 6; ++i) {
        const double x = 100 + 2.0 * i;
        crowded.Add(PointAt(x, 100), Project(KnownTransform, x, 100));
    }
    CAdaptedRansac noModel(Settings);
    noModel.Estimate(crowded.First, crowded.Second, crowded.Matches, ImageSize, ImageSize);
    double model[9] = {};
    // Filled beforehand, so that the check fails if GetResult leaves the array untouched when
    // there is no model.
    CArray<CPointMatch> inliers = {CPointMatch{7, 7}};
    noModel.GetResult(model, inliers);
    EXPECT_TRUE(inliers.IsEmpty());

    // Spread matches plus a twin of each, 2 pixels from it: the earlier of each twin pair wins.
    CScene twins;
    // Match 2i and its twin 2i + 1 share the value First / 2. They are 2 pixels apart, below the
    // inlier spacing of 3, so only one of them may be accepted.
    for(const auto& [x, y] : {std::pair{30.0, 40.0},
                              {500.0, 60.0},
                              {520.0, 420.0},
                              {50.0, 450.0},
                              {260.0, 230.0},
                              {150.0, 330.0},
                              {400.0, 250.0}}) {
        twins.Add(PointAt(x, y), Project(KnownTransform, x, y));
        twins.Add(PointAt(x + 2, y), Project(KnownTransform, x + 2, y));
    }
    CAdaptedRansac spaced(Settings);
    spaced.Estimate(twins.First, twins.Second, twins.Matches, ImageSize, ImageSize);
    spaced.GetResult(model, inliers);
    ASSERT_FALSE(inliers.IsEmpty());
    // Comparing neighbours is enough because inliers come in the order of the matches, where twins
    // are adjacent.
    for(int i = 1; i < inliers.Size(); ++i) {
        EXPECT_NE(inliers[i].First / 2, inliers[i - 1].First / 2);
    }
}


// The estimation as the image layer's converter scores it, written out
// plainly: the seeded samples, their equations solved by elimination, and for
// each model every match outside the sample checked against every accepted
// inlier and carried through a converter made for the model.
struct CReferenceResult {
    // Stays empty when no model has a single inlier, since only a model with more inliers than the
    // best so far is stored.
    std::vector<double> Model;
    // Indices into the First and Second point arrays, not positions in the match list, in the
    // order of the matches.
    std::vector<std::pair<int, int>> Inliers;
    // Counts the samples drawn, including those that were degenerate or gave no usable model.
    int Iterations = 0;
};

// Needs at least four matches, otherwise the search for four distinct positions never ends. Its
// generator, order of draws and order of matches are part of the expected result: changing any of
// them changes which model is found.
CReferenceResult referenceEstimation(const CScene& scene, const CAdaptedRansacSettings& settings,
                                     const BObj::CSize& size)
{
    const auto creator = BObj::CreateObject<Image::ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    const int n = scene.Matches.Size();
    // The xorshift state must not be zero, since zero would only ever give zero.
    BObj::UINT64 x = 35;
    const auto draw = [&] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Scales the low 31 bits of the state to the range 0 to n - 1. With n = 240 and low bits
        // equal to 2^30, the result is 2^30 * 240 / 2^31 = 120.
        return static_cast<int>(((x % (BObj::UINT64(1) << 31)) * static_cast<BObj::UINT64>(n)) >> 31);
    };
    // The comparison is strict, so a limit of 0 is never met, not even by two equal points. This
    // is how an inlier spacing of 0 turns the spacing off.
    const auto closer = [](const Image::CFloatPoint& a, const Image::CFloatPoint& b, double limit) {
        return std::hypot(a.x - b.x, a.y - b.y) < limit;
    };
    const auto round = [](double v) { return static_cast<int>(std::lround(v)); };
    CReferenceResult best;
    // With a confidence c the iterations end at log(1 - c) / log(1 - w^4),
    // w the best model's share of inliers with its sample.
    double iterations = settings.IterationsCount;
    // The bound is read again on each pass, because a better model can lower it inside the loop.
    for(int iteration = 0; iteration < iterations; ++iteration) {
        best.Iterations = iteration + 1;
        std::vector<int> sample;
        while(sample.size() < 4) {
            int position = draw();
            // A repeated position is drawn again at once, which advances the generator. The
            // samples that follow depend on these extra draws.
            while(std::find(sample.begin(), sample.end(), position) != sample.end()) {
                position = draw();
            }
            sample.push_back(position);
        }
        CArray<CFeaturePoint> p;
        CArray<CFeaturePoint> q;
        for(const int position : sample) {
            p.Add(scene.First[scene.Matches[position].First].Point);
            q.Add(scene.Second[scene.Matches[position].Second].Point);
        }
        bool degenerate = false;
        // All six pairs are checked in both images, since points that coincide in either one do
        // not determine a transform. A rejected sample still uses up an iteration.
        for(int i = 0; i < 4; ++i) {
            for(int j = i + 1; j < 4; ++j) {
                degenerate = degenerate || closer(p[i].Position, p[j].Position, settings.SampleMinDistance) ||
                             closer(q[i].Position, q[j].Position, settings.SampleMinDistance);
            }
        }
        if(degenerate) {
            continue;
        }
        CArray<Image::CProjectiveEquation> rows;
        Image::BuildProjectiveTransformEquations(p, q, rows);
        CArray<double> parameters;
        if(!Image::SolveProjectiveEquations(rows, parameters)) {
            continue;
        }
        double model[9];
        Image::ProjectiveMatrixFromParameters(parameters, model);
        if(!Image::IsProjectiveMatrixNonSingular(model)) {
            continue;
        }
        BObj::CPtr<Image::ICoordinatesConverter> converter;
        // A matrix the converter refuses counts as no model, in the same way as a singular one.
        try {
            converter = creator->CreateProjectiveConverter(size, size, model);
        } catch(const BObj::CInternalError&) {
            continue;
        }
        std::vector<std::pair<int, int>> inliers;
        for(int position = 0; position < n; ++position) {
            if(std::find(sample.begin(), sample.end(), position) != sample.end()) {
                continue;
            }
            const CPointMatch& m = scene.Matches[position];
            const Image::CFloatPoint& a = scene.First[m.First].Point.Position;
            const Image::CFloatPoint& b = scene.Second[m.Second].Point.Position;
            // Only accepted inliers crowd a match out, not the sample's points. The outcome
            // therefore depends on the order of the matches: the first of a close group wins, and
            // closeness in either image is enough.
            const bool crowded = std::any_of(inliers.begin(), inliers.end(), [&](const std::pair<int, int>& inlier) {
                return closer(a, scene.First[inlier.first].Point.Position, settings.InlierMinSpacing) ||
                       closer(b, scene.Second[inlier.second].Point.Position, settings.InlierMinSpacing);
            });
            if(crowded) {
                continue;
            }
            // The converter carries whole pixels, so positions are rounded before the transfer,
            // while the distances below are measured from the unrounded ones. A point at x = 30.4
            // is carried as 30 but compared as 30.4.
            BObj::CPoint carriedA(round(a.x), round(a.y));
            BObj::CPoint carriedB(round(b.x), round(b.y));
            // A point that the model cannot carry in either direction is no inlier, but the model
            // itself stays in play.
            try {
                converter->ConvertPoint(&carriedA, false);
                converter->ConvertPointBack(&carriedB, false);
            } catch(const BObj::CCheckError&) {
                continue;
            }
            // The error must be below the limit in both images, so a model that shrinks one of
            // them cannot collect matches through small distances there.
            if(std::hypot(b.x - carriedA.x, b.y - carriedA.y) < settings.InlierMaxDistance &&
               std::hypot(a.x - carriedB.x, a.y - carriedB.y) < settings.InlierMaxDistance) {
                inliers.emplace_back(m.First, m.Second);
            }
        }
        // On a tie the earlier model stays, which the tested estimation must do as well to return
        // the same matrix.
        if(inliers.size() > best.Inliers.size()) {
            best.Model.assign(model, model + 9);
            best.Inliers = inliers;
            if(settings.Confidence > 0) {
                // The sample's four matches are added back to get the share of good ones. With n =
                // 240 and 116 inliers, w is 0.5 and w^4 is 0.0625, so a confidence of 0.95 gives
                // log(0.05) / log(0.9375) = 46.4, rounded up to 47 iterations. If w is 1 the bound
                // becomes 0 and the loop ends.
                const double w = (inliers.size() + 4.0) / n;
                iterations = std::min(iterations, std::ceil(std::log(1 - settings.Confidence) / std::log(1 - w * w * w * w)));
            }
        }
    }
    return best;
}

// Clusters of points closer than the spacing, half the matches wrong, some
// points far outside the image: the estimation keeps exactly the model and
// the inliers of the plain scoring, for spacings that leave the clusters
// apart, merge them or are off, with every iteration or with a confidence.
TEST(AdaptedRansacTest, GivesWhatThePlainScoringThroughTheConverterGives)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<double> x(0, 600);
    std::uniform_real_distribution<double> y(0, 500);
    std::uniform_real_distribution<double> near(-4, 4);
    CScene scene;
    // 60 clusters of four give 240 matches. Points lie within 4 pixels of their centre on each
    // axis, so a spacing of 3 keeps several per cluster while 9 leaves few more than one.
    for(int cluster = 0; cluster < 60; ++cluster) {
        const double cx = x(random);
        const double cy = y(random);
        for(int k = 0; k < 4; ++k) {
            const double px = cx + near(random);
            const double py = cy + near(random);
            CFeaturePointWithDescriptor q = Project(KnownTransform, px, py);
            // Moves the partner by up to 2 pixels, which keeps a true match near the limit of 3
            // without passing it by itself.
            q.Point.Position.x += near(random) / 2;
            // Exactly two of the four matches in each cluster are replaced by random ones.
            if((cluster + k) % 2 == 1) {
                q = PointAt(x(random), y(random));
            }
            // Clusters 3, 20, 37 and 54 lose all four partners to far positions: (300, 250) goes
            // to (3000, -7500). That leaves 112 true matches.
            if(cluster % 17 == 3) {
                q = PointAt(px * 40 - 9000, -py * 30);
            }
            scene.Add(PointAt(px, py), q);
        }
    }
    // The last two stop early at a confidence of 95 %.
    for(const CAdaptedRansacSettings& settings :
        {CAdaptedRansacSettings{2.3, 3.0, 3.0, 400}, CAdaptedRansacSettings{2.3, 9.0, 3.0, 400},
         CAdaptedRansacSettings{2.3, 0.0, 3.0, 400}, CAdaptedRansacSettings{2.3, 3.0, 3.0, 3000, 0.95},
         CAdaptedRansacSettings{2.3, 0.0, 3.0, 3000, 0.95}}) {
        SCOPED_TRACE(::testing::Message() << settings.InlierMinSpacing << " " << settings.Confidence);
        const CReferenceResult expected = referenceEstimation(scene, settings, ImageSize);
        // Guards the comparison below, which would prove little if both sides found next to
        // nothing.
        ASSERT_GE(expected.Inliers.size(), 10u);
        if(settings.Confidence > 0) {
            // Shows that the confidence ended the loop, well before the 3000 iterations allowed.
            EXPECT_LT(expected.Iterations, 400);
        }
        CAdaptedRansac ransac(settings);
        ransac.Estimate(scene.First, scene.Second, scene.Matches, ImageSize, ImageSize);
        double model[9] = {};
        CArray<CPointMatch> inliers;
        ransac.GetResult(model, inliers);
        // Exact equality of doubles holds only if both sides solve the same equations in the same
        // order for the same sample.
        EXPECT_EQ(std::vector<double>(model, model + 9), expected.Model);
        std::vector<std::pair<int, int>> found;
        for(const CPointMatch& m : inliers) {
            found.emplace_back(m.First, m.Second);
        }
        EXPECT_EQ(found, expected.Inliers);
    }
}

// The transfer carries integer points as the converter made for the matrix
// does, and refuses the matrices and the points the converter refuses.
TEST(AdaptedRansacTest, IntegerTransferGivesWhatTheConverterGives)
{
    const auto creator = BObj::CreateObject<Image::ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    const double matrices[][9] = {
        {0.95, 0.12, 25, -0.08, 1.05, 14, 0.0002, -0.0001, 1},
        // Its horizon crosses the image: the line x = 250.
        {1, 0, 0, 0, 1, 0, -0.004, 0, 1},
        {2.5, -0.3, -700.25, 0.7, 1.9, 3.5, 0, 0, 1},
        // Singular, and nearly so for the converter's own bound.
        {1, 2, 3, 2, 4, 6, 0, 0, 1},
        {1, 0, 0, 0, 1e-15, 0, 0, 0, 1},
    };
    for(const auto& matrix : matrices) {
        SCOPED_TRACE(matrix[0]);
        // Stays null when the creation throws, which marks the matrix as refused. The transfer's
        // Set must then return false, and true otherwise.
        BObj::CPtr<Image::ICoordinatesConverter> converter;
        try {
            converter = creator->CreateProjectiveConverter(ImageSize, ImageSize, matrix);
        } catch(const BObj::CInternalError&) {
        }
        Image::CIntegerProjectiveTransfer transfer;
        ASSERT_EQ(transfer.Set(matrix, ImageSize, ImageSize), converter != nullptr);
        if(converter == nullptr) {
            continue;
        }
        // The grid reaches 20 pixels beyond the 0 to 600 by 0 to 500 area on each side, and on the
        // second matrix it steps over the horizon from x = 246 to 253, where the denominator
        // changes sign.
        for(int py = -20; py <= 520; py += 9) {
            for(int px = -20; px <= 620; px += 7) {
                for(const bool back : {false, true}) {
                    BObj::CPoint expected(px, py);
                    bool defined = true;
                    try {
                        if(back) {
                            converter->ConvertPointBack(&expected, false);
                        } else {
                            converter->ConvertPoint(&expected, false);
                        }
                    } catch(const BObj::CCheckError&) {
                        defined = false;
                    }
                    BObj::CPoint found(px, py);
                    // The transfer changes the point in place and returns whether the result is
                    // defined. The coordinates are compared only when it is.
                    ASSERT_EQ(back ? transfer.Back(found) : transfer.Forward(found), defined) << px << ", " << py;
                    if(defined) {
                        ASSERT_EQ(found.x, expected.x) << px << ", " << py << " back " << back;
                        ASSERT_EQ(found.y, expected.y) << px << ", " << py << " back " << back;
                    }
                }
            }
        }
    }
    Image::CIntegerProjectiveTransfer transfer;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The identity is a valid matrix, so the refusal can only come from the size with a zero side.
    EXPECT_FALSE(transfer.Set(identity, BObj::CSize(0, 10), ImageSize));
    EXPECT_FALSE(transfer.Set(identity, ImageSize, BObj::CSize(10, 0)));
}

// Matches that fit the transform within half a pixel plus wrong ones: the
// verified model, off by the error of its four sample points, becomes the
// fit of all true matches, whose inliers now include the sample's.
TEST(AdaptedRansacTest, RefinementMakesTheModelExactAndCollectsEveryTrueMatch)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> x(10, 590);
    std::uniform_real_distribution<double> y(10, 490);
    std::uniform_real_distribution<double> jitter(-0.5, 0.5);
    CScene scene;
    for(int i = 0; i < 150; ++i) {
        const double px = x(random);
        const double py = y(random);
        CFeaturePointWithDescriptor q = Project(KnownTransform, px, py);
        q.Point.Position.x += jitter(random);
        q.Point.Position.y += jitter(random);
        // Every third match is wrong, which leaves 100 true ones of 150. A sample of four is all
        // true with a chance of about (2/3)^4, or 0.2, so 300 iterations meet many good samples.
        if(i % 3 == 2) {
            q = PointAt(x(random), y(random));
        }
        scene.Add(PointAt(px, py), q);
    }
    // The spacing is off because random points may fall close together. With a spacing, some true
    // matches would be dropped and the count of 100 below could not be reached.
    const CAdaptedRansacSettings settings{2.3, 0.0, 3.0, 300};
    CAdaptedRansac ransac(settings);
    ransac.Estimate(scene.First, scene.Second, scene.Matches, ImageSize, ImageSize);
    double model[9] = {};
    CArray<CPointMatch> inliers;
    ransac.GetResult(model, inliers);
    ASSERT_GE(inliers.Size(), 50);
    // Kept because the refinement may add inliers but must not end with fewer than it was given.
    const int verified = inliers.Size();
    Image::RefineProjectiveModel(settings, scene.First, scene.Second, scene.Matches, ImageSize, ImageSize, model,
                                 inliers);
    // The 100 true matches, noise of at most 0.7 pixels, stand within 3 pixels
    // of the exact model; a wrong one may land there by chance.
    EXPECT_GE(inliers.Size(), std::max(verified, 100));
    EXPECT_LE(inliers.Size(), 102);
    int wrong = 0;
    for(const CPointMatch& m : inliers) {
        wrong += m.First % 3 == 2 ? 1 : 0;
    }
    EXPECT_LE(wrong, 2);
    // Uniform noise of 0.5 over 100 points: the corners within 0.3 pixels.
    for(const auto& [cx, cy] : {std::pair{0.0, 0.0}, {600.0, 0.0}, {600.0, 500.0}, {0.0, 500.0}}) {
        const CFeaturePointWithDescriptor expected = Project(KnownTransform, cx, cy);
        const CFeaturePointWithDescriptor found = Project(model, cx, cy);
        EXPECT_NEAR(found.Point.Position.x, expected.Point.Position.x, 0.3) << cx << ", " << cy;
        EXPECT_NEAR(found.Point.Position.y, expected.Point.Position.y, 0.3) << cx << ", " << cy;
    }
    // The refined matrix is scaled so that its last element is exactly 1.
    EXPECT_EQ(model[8], 1.0);

    // Fewer than four inliers: nothing to fit, both left as they were.
    double kept[9] = {1, 0, 5, 0, 1, 7, 0, 0, 1};
    // Each match gives two equations and a projective transform has eight unknowns, so three
    // cannot determine it. These three are true matches, which leaves their number as the only
    // reason to do nothing.
    CArray<CPointMatch> few = {CPointMatch{0, 0}, CPointMatch{3, 3}, CPointMatch{6, 6}};
    Image::RefineProjectiveModel(settings, scene.First, scene.Second, scene.Matches, ImageSize, ImageSize, kept, few);
    EXPECT_EQ(few.Size(), 3);
    EXPECT_EQ(kept[2], 5.0);
    EXPECT_EQ(kept[5], 7.0);
}

} // namespace
