// "Image.ExperimentalPatternsManager": patterns from the shared-files folders.
#include "image/SurfFeatures.h"
#include "support/ErrorChecks.h"
#include "support/TempFolder.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/SharedFiles.h"
#include "support/SharedRoots.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using BObj::CPtr;

using TestSupport::CSharedRoots;

// Stores one registered object (a parameter object stands in for a
// vocabulary: the manager reads whatever class the file names).
void WritePattern(const TestSupport::CTempFolder& root, const std::string& relative, double threshold)
{
    // The folder part, "Image.Patterns" for the paths used here, is created before the file is
    // opened inside it.
    root.MakeFolder(std::filesystem::path(relative).parent_path().string());
    const auto params = BObj::CreateObject<Image::ISURFDetectorParams>(u"Image.Experimental.SURFDetectorParams");
    params->SetThreshold(threshold);
    // The file is declared before the archive, so the archive is destroyed first, while the file
    // it writes to is still alive. Nothing here flushes explicitly, so this order matters.
    BObj::CFile file(root.UPath(relative), BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
    BObj::CArchive archive(file, BObj::CArchive::Storing);
    archive.WriteObject(params.Ptr());
}

CPtr<Image::IExperimentalPatternsManager> Manager()
{
    return BObj::CreateObject<Image::IExperimentalPatternsManager>(u"Image.ExperimentalPatternsManager");
}

TEST(ExperimentalPatternsManager, ReadsPatternZeroFromTheFirstFolderThatHoldsIt)
{
    const TestSupport::CTempFolder first("ia-surf-patterns");
    const TestSupport::CTempFolder second("ia-surf-patterns");
    // The first folder has the subfolder but not the file, so the search has to go by the file and
    // move on to the second root.
    first.MakeFolder("Image.Patterns");
    WritePattern(second, "Image.Patterns/clusters.surf.256.1.icp", 0.25);
    // The order in this colon-separated list is the search order. The roots are declared after the
    // temporary folders and so are destroyed before them.
    const CSharedRoots roots(first.Path() + ":" + second.Path());

    EXPECT_EQ(Manager()->GetPatternFileName(0), u"clusters.surf.256.1.icp");
    EXPECT_EQ(BObj::CheckedCast<Image::ISURFDetectorParams>(Manager()->GetPattern(0))->GetThreshold(), 0.25);

    // Both roots now hold the name, 0.5 in the first and 0.25 in the second. Reading 0.5 shows
    // that the first wins and that the earlier result is not reused.
    WritePattern(first, "Image.Patterns/clusters.surf.256.1.icp", 0.5);
    EXPECT_EQ(BObj::CheckedCast<Image::ISURFDetectorParams>(Manager()->GetPattern(0))->GetThreshold(), 0.5);
}

TEST(ExperimentalPatternsManager, AMissingPatternIsAFileNotFound)
{
    const TestSupport::CTempFolder root("ia-surf-patterns");
    // A neighbour with 128 in its name must not be taken for pattern zero, whose name has 256.
    root.Write("Image.Patterns/clusters.surf.128.1.icp", "");
    const CSharedRoots roots(root.Path());
    try {
        Manager()->GetPattern(0);
        ADD_FAILURE() << "no failure";
    } catch(const BObj::CFileException& e) {
        EXPECT_EQ(e.Type(), BObj::FE_NotFound);
        // The exception carries the bare name, without the folder.
        EXPECT_EQ(e.FileName(), u"clusters.surf.256.1.icp");
    }
}

TEST(ExperimentalPatternsManager, AFileWithoutAnObjectIsBadDataAndOnlyPatternZeroExists)
{
    const TestSupport::CTempFolder root("ia-surf-patterns");
    // This file is found but empty, so the failure comes from the archive and not from the search.
    root.Write("Image.Patterns/clusters.surf.256.1.icp", "");
    const CSharedRoots roots(root.Path());
    EXPECT_EQ(TestSupport::CheckErrorId([] { Manager()->GetPattern(0); }), "ERR_BAD_ARCHIVE");
    // The indexes 1 and -1 lie just beyond 0 on either side.
    EXPECT_NE(TestSupport::InternalErrorSource([] { Manager()->GetPattern(1); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([] { Manager()->GetPatternFileName(-1); }), "");
}

} // namespace
