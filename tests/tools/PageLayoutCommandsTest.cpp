// The host's train-layout and classify-layout commands: their arguments,
// their errors, and a layout classifier trained on saved pages of four
// drawn layouts.
#include "HostRun.h"
#include "ThumbnailTestPages.h"
#include "support/TempFolder.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

namespace {

using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

TEST(PageLayoutCommands, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    for(const char* arguments : {"train-layout", "train-layout pages", "train-layout pages --out"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis train-layout FOLDER --out FILE");
    }
    for(const char* arguments : {"classify-layout", "classify-layout a.png", "classify-layout a.png --pattern"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis classify-layout IMAGE --pattern FILE");
    }
    const TestSupport::CTempFolder temp("layout-inputs");
    ExpectOneErrorLine(RunHost("train-layout '" + temp.Path("missing") + "' --out p"), 1, "missing");
    temp.Write("page.png", "no image");
    ExpectOneErrorLine(RunHost("classify-layout '" + temp.Path("page.png") + "' --pattern '" + temp.Path("none") + "'"),
        1, "none");
}

TEST(PageLayoutCommands, TrainsOnClassFoldersAndClassifiesAHeldOutPage)
{
    const TestSupport::CTempFolder temp("layout-pages");
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    const char* const names[] = {"a-letter", "b-columns", "c-table", "d-invoice"};
    for(int layout = 0; layout < ThumbnailTests::L_Count; ++layout) {
        const std::string folder = std::string("pages/") + names[layout];
        temp.MakeFolder(folder);
        for(int sample = 1; sample <= 3; ++sample) {
            services->SaveImage(*ThumbnailTests::LayoutPage(static_cast<ThumbnailTests::TLayout>(layout), sample),
                temp.UPath(folder + "/" + std::to_string(sample) + ".png"));
        }
    }
    const std::string pattern = "'" + temp.Path("layouts.pattern") + "'";
    const auto trained = RunHost("train-layout '" + temp.Path("pages") + "' --out " + pattern);
    ASSERT_EQ(trained.Status, 0) << trained.Errors;
    EXPECT_EQ(trained.Output, "class 0 a-letter 3\nclass 1 b-columns 3\nclass 2 c-table 3\nclass 3 d-invoice 3\n");
    services->SaveImage(*ThumbnailTests::LayoutPage(ThumbnailTests::L_Table, 7), temp.UPath("query.png"));
    const auto classified = RunHost("classify-layout '" + temp.Path("query.png") + "' --pattern " + pattern);
    ASSERT_EQ(classified.Status, 0) << classified.Errors;
    int best = -1;
    int confidence = 0;
    ASSERT_EQ(std::sscanf(classified.Output.c_str(), "class %d %d", &best, &confidence), 2) << classified.Output;
    EXPECT_EQ(best, 2) << classified.Output;
}

} // namespace
