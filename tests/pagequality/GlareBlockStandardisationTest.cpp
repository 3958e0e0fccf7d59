// The block measurements the glare detector on features hands to its
// network are standardised per channel: (x - mean) / (deviation + 0.001).
// A network reading one channel of "input_1" shows them for a page whose two
// halves differ by one grey level: every block is half a level from the
// mean with a deviation of 0.5, so it reads ±0.5 / 0.501.
#include "GlareTestNetworks.h"
#include <gtest/gtest.h>

namespace {

using namespace Image;
using namespace GlareTest;

// The features network answering channel `channel` of "input_1" for every block.
void SaveChannelNetwork(const CGlareModels& models, int channel)
{
    Cnn::CStorageBuilder builder;
    for(const char* name : {"input_1", "input_2", "input_3", "input_4", "input_5"}) {
        builder.AddSource(name);
    }
    for(const char* name : {"input_2", "input_3", "input_4", "input_5"}) {
        builder.AddSink((std::string(name) + ".kept").c_str(), name);
    }
    std::vector<float> weights(5, 0.0f);
    weights[static_cast<std::size_t>(channel)] = 1.0f;
    builder.AddConv("glare", "input_1", {.FilterCount = 1, .InputChannels = 5}, weights, {0.0f});
    builder.AddSink("map", "glare");
    builder.SetMainSink("map");
    builder.SetMetaparameters(Metaparams(0.5f).Ptr());
    models.Save(builder, GlareDetectorOnFeaturesModelName);
}

TEST(GlareDetectorTest, EveryLuminanceChannelIsStandardised)
{
    // Minimum, maximum and mean luminance follow the halves; the dynamic range is 0 in every block.
    struct CCase {
        int Channel;
        float Left;
        float Right;
    };
    const float half = static_cast<float>(0.5 / 0.501);
    for(const CCase& c : {CCase{0, -half, half}, CCase{1, -half, half}, CCase{2, -half, half}, CCase{4, 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.Channel);
        const CGlareModels models;
        SaveChannelNetwork(models, c.Channel);
        CGlareMap map;
        CGlareDetectorOnFeatures().Detect(HalvesPage(100, 101).Ptr(), map);
        ASSERT_EQ(4, map.Size());
        for(int x = 0; x < 4; ++x) {
            ASSERT_EQ(2, map[x].Size()) << x;
            for(int y = 0; y < 2; ++y) {
                EXPECT_NEAR(x < 2 ? c.Left : c.Right, map[x][y], 1e-5) << x << ", " << y;
            }
        }
    }
}

} // namespace
