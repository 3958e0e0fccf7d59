// The words builder's whole build on the letters of a rendered text page of
// 2,500 x 3,500 pixels (about 3,000 glyphs) and of a quarter page: the times
// tell how the build grows with the number of letters.
#include "InkLetters.h"
#include "TextPageRenderer.h"
#include "support/TestImages.h"
#include "text/TextWordsBuilder.h"
#include <benchmark/benchmark.h>
#include <map>
#include <utility>

namespace {

constexpr int PageWidth = 2500;
constexpr int PageHeight = 3500;
constexpr int FontPixels = 48;

struct CPageLetters {
    int Glyphs = 0;
    BObj::CPtr<Image::IImage> Image;
    BObj::CArray<BObj::CPtr<Image::CTextLetter>> Letters;
};

// The page of the size, its dark pixels made into letters; made once per size.
const CPageLetters& PageLetters(int width, int height)
{
    static std::map<std::pair<int, int>, CPageLetters> pages;
    CPageLetters& page = pages[{width, height}];
    if(page.Image == nullptr) {
        const RegionTests::CTextPage text =
            RegionTests::RenderTextPage(width, height, FontPixels, RegionTests::FindPageFont());
        std::vector<int> labels(text.Pixels.size());
        for(size_t i = 0; i < labels.size(); i++) {
            labels[i] = text.Pixels[i] < 128 ? 0 : -1;
        }
        std::vector<int> letterLabels;
        page.Letters = TextTests::MakeInkLetters(labels, width, height, letterLabels);
        page.Glyphs = static_cast<int>(text.Glyphs.size());
        // The builder's image is of darkness bytes: dark ink is high.
        std::vector<BObj::BYTE> darkness(text.Pixels.size());
        for(size_t i = 0; i < darkness.size(); i++) {
            darkness[i] = static_cast<BObj::BYTE>(255 - text.Pixels[i]);
        }
        page.Image = TestSupport::MakeGrayImage(width, height, darkness);
    }
    return page;
}

void BM_TextWordsBuilder_Build(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    if(RegionTests::FindPageFont().empty()) {
        state.SkipWithError("no DejaVu font installed");
        return;
    }
    const CPageLetters& page = PageLetters(width, height);
    const BObj::CArray<BObj::CPtr<Image::CTextLetter>> none;
    Image::CTextWordsBuilderSettings settings;
    settings.ImageRect = BObj::CRect(0, 0, width, height);
    settings.SearchRect = settings.ImageRect;
    settings.LineMode = 2;
    settings.BuildTextLines = true;
    int words = 0;
    for(auto _ : state) {
        Image::CTextWordsBuilder builder(page.Letters, none, page.Image);
        BObj::CArray<BObj::CPtr<Image::CTextWordFragment>> result;
        builder.Build(settings, result);
        words = result.Size();
        benchmark::DoNotOptimize(result.GetPtr());
    }
    state.counters["glyphs"] = page.Glyphs;
    state.counters["letters"] = page.Letters.Size();
    state.counters["words"] = words;
}

} // namespace

// A quarter page (half the width and half the height) and the whole page.
BENCHMARK(BM_TextWordsBuilder_Build)
    ->Args({PageWidth / 2, PageHeight / 2})
    ->Args({PageWidth, PageHeight})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
