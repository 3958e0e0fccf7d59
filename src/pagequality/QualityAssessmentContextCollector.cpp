/*
 * Lays a grid of square blocks inside the page margins and measures them band by band, top to
 * bottom and left to right. Collect starts from fresh sums and a new binarizer, then passes each
 * block to measureBlock, which fills the histograms, picks a threshold, counts ink and sorts the
 * block into one kind. Only text blocks go on to the direction and stroke statistics. The page
 * sums grow along the way, so they are complete only when Collect has returned true. The margins
 * of at least one pixel let the neighbour reads run without border checks.
 */
#include "pagequality/QualityAssessmentContextCollector.h"
#include "math/HistogramStatistics.h"
#include "toolset/ImageAccess.h"
#include "image/Binarization.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "frame/SourceAssert.h"
#include <algorithm>
#include <cstdint>

namespace Image {

namespace {

// The internal errors of the context collector name this source, under which their callers know them.
constexpr const char* ContextCollectorSource = "QualityAssessment.ContextCollector";

using BObj::INT64;

void checkSettings(const CQualityCollectorSettings& settings)
{
    // The lower bound on the block size also protects the divisions by it in Collect.
    // MarginPercent is not tested here: a zero or negative value ends as a margin of one pixel,
    // and a large one leaves no room for blocks.
    if(settings.BlockSize < 1 || settings.EdgeLevelPercent < 2 || settings.EdgeLevelPercent > 100 ||
       settings.MaxInkPercent < 0 || settings.MaxInkPercent > 100) {
        BObj::GenerateInternalError(ContextCollectorSource, __LINE__);
    }
}

// A percentage of a count, truncated; in 64 bits so that no page size wraps.
int percentOf(INT64 value, int percent)
{
    return static_cast<int>(value * percent / 100);
}

// The margin at each side: a percentage of the side, at least one pixel.
int marginOf(int side, int percent)
{
    return std::max(percentOf(side, percent), 1);
}

// The rows y - 1 ... y + size of one band of blocks, released together.
class CBand {
public:
    // The extra row on each side supplies the neighbours above and below the block's own rows, so
    // block row r is found at Rows()[r + 1]. The pointers may be used only while the band lives,
    // because its destructor releases the lines.
    CBand(IGrayImageReader& reader, int y, int size) : reader(reader), first(y - 1)
    {
        rows.reserve(static_cast<std::size_t>(size) + 2);
        for(int row = first; row <= y + size; row++) {
            rows.push_back(reader.GetLine(row));
        }
    }
    ~CBand()
    {
        for(int i = 0; i < static_cast<int>(rows.size()); i++) {
            reader.ReleaseLine(first + i);
        }
    }
    CBand(const CBand&) = delete;
    CBand& operator=(const CBand&) = delete;

    const std::vector<const BYTE*>& Rows() const { return rows; }

private:
    IGrayImageReader& reader;
    const int first;
    std::vector<const BYTE*> rows;
};

// Runs of ink and paper along one line of pixels: a run is entered in its
// kind's histogram when the other kind ends it and at the line's end; the
// line opens with an empty paper run.
class CRunCounter {
public:
    CRunCounter(std::vector<DWORD>& paper, std::vector<DWORD>& ink) : paper(paper), ink(ink) {}

    void Add(bool isInk)
    {
        if(isInk == inkRun) {
            length++;
            return;
        }
        Finish();
        inkRun = isInk;
        length = 1;
    }
    // Ink, ink, paper gives paper[0], ink[2] and, from the call at the line's end, paper[1]. The
    // empty opening run in bin 0 adds nothing to the later sums, which weight each bin by its
    // length. A line of a single kind reaches the bin equal to the block size, hence the one extra
    // bin.
    void Finish() { (inkRun ? ink : paper)[static_cast<std::size_t>(length)]++; }

private:
    std::vector<DWORD>& paper;
    std::vector<DWORD>& ink;
    bool inkRun = false;
    int length = 0;
};

// The number of differences whose magnitude exceeds the level.
int countAbove(const CQualityDifferenceHistogram& histogram, int level)
{
    INT64 count = 0;
    for(int magnitude = level + 1; magnitude <= 255; magnitude++) {
        // Bin 255 holds the zero difference, so a magnitude has one bin on each side of it: 10 is
        // counted in bins 245 and 265.
        count +=
            histogram[static_cast<std::size_t>(255 - magnitude)] + histogram[static_cast<std::size_t>(255 + magnitude)];
    }
    return static_cast<int>(count);
}

// Walks of a run histogram of any bin count, upward and downward, adding
// i x h[i] until the sum reaches the level: the bin where it does, else the
// bin count (upward) or -1 (downward).
int walkFromBelow(const std::vector<DWORD>& histogram, int level)
{
    // The sum counts pixels, not runs. With two runs of length 1 and three of length 4 it is 2 at
    // bin 1 and 14 at bin 4, so level 3 gives 4. Level 0 is met at once and gives 0.
    INT64 sum = 0;
    for(int i = 0; i < static_cast<int>(histogram.size()); i++) {
        sum += static_cast<INT64>(i) * histogram[static_cast<std::size_t>(i)];
        if(sum >= level) {
            return i;
        }
    }
    return static_cast<int>(histogram.size());
}

int walkFromAbove(const std::vector<DWORD>& histogram, int level)
{
    // Level 0 is met at the first bin visited, so it gives the highest index, whether or not that
    // bin holds runs.
    INT64 sum = 0;
    for(int i = static_cast<int>(histogram.size()) - 1; i >= 0; i--) {
        sum += static_cast<INT64>(i) * histogram[static_cast<std::size_t>(i)];
        if(sum >= level) {
            return i;
        }
    }
    return -1;
}

} // namespace

CQualityAssessmentContextCollector::CQualityAssessmentContextCollector(const CQualityCollectorSettings& settings)
    : settings(settings)
{
    checkSettings(settings);
    reset();
}

CQualityAssessmentContextCollector::~CQualityAssessmentContextCollector() = default;

const CQualityAssessmentBlock& CQualityAssessmentContextCollector::GetBlock(int index) const
{
    AssertInSource(index >= 0 && index < GetBlocksCount(), ContextCollectorSource);
    return blocks[static_cast<std::size_t>(index)];
}

void CQualityAssessmentContextCollector::reset()
{
    const BObj::CPtr<BObj::IObject> created = BObj::DoCreateObject(u"Image.FastBinarizer");
    IBinarizationFast* fast = dynamic_cast<IBinarizationFast*>(created.Ptr());
    if(fast == nullptr) {
        BObj::GenerateInternalError(ContextCollectorSource, __LINE__);
    }
    // The member takes its own reference here, before the local pointer that created the object
    // goes away.
    binarizer = fast;
    blocks.clear();
    sums = CQualityAssessmentPageSums();
}

bool CQualityAssessmentContextCollector::Collect(IImage* image)
{
    if(image == nullptr || image->GetKind() != IK_Gray) {
        BObj::GenerateInternalError(ContextCollectorSource, __LINE__);
    }
    checkSettings(settings);
    // This must come before SetImage and the page size, because it replaces the binarizer and
    // clears the sums and blocks of the previous collection.
    reset();
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    sums.Width = info->GetWidth();
    sums.Height = info->GetHeight();
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(image);
    binarizer->SetImage(image);

    const int size = settings.BlockSize;
    const int top = marginOf(sums.Height, settings.MarginPercent);
    const int bottomLimit = sums.Height - top;
    const int left = marginOf(sums.Width, settings.MarginPercent);
    const int rightLimit = sums.Width - left;
    // A side narrower than its two margins holds no block (rather than a
    // negative count that the other side's could turn positive).
    sums.ColumnsCount = std::max(rightLimit - left, 0) / size;
    sums.RowsCount = std::max(bottomLimit - top, 0) / size;
    sums.BlocksCount = sums.ColumnsCount * sums.RowsCount;
    // On this way out the page size and the grid counts stay set, while the measured sums are zero
    // and the block list is empty.
    if(sums.BlocksCount < 1) {
        return false;
    }
    // The exact capacity is known, so adding blocks moves none of the earlier ones.
    blocks.reserve(static_cast<std::size_t>(sums.BlocksCount));
    // The loop bounds yield the same grid as the counts above. A width of 100 with margins of 5
    // and blocks of 20 gives 90 / 20 = 4 columns, at x = 5, 25, 45 and 65; the remaining 10 pixels
    // on the right are not measured. Blocks are stored row by row, so a block's index is Row *
    // ColumnsCount + Column.
    for(int y = top; y <= bottomLimit - size; y += size) {
        AssertInSource(y >= 1, ContextCollectorSource);
        const CBand band(*reader, y, size);
        for(int x = left; x <= rightLimit - size; x += size) {
            CQualityAssessmentBlock& block = blocks.emplace_back();
            block.PositionX = x;
            block.PositionY = y;
            block.Column = (x - left) / size;
            block.Row = (y - top) / size;
            block.Size = size;
            measureBlock(block, band.Rows());
        }
    }
    // With no such block the count becomes 1 while LowRangeMeanSum stays 0, so a mean taken from
    // the two is 0 and not a division by zero.
    sums.LowRangeBlocksCount = std::max(sums.LowRangeBlocksCount, 1);
    return true;
}

void CQualityAssessmentContextCollector::measureBlock(CQualityAssessmentBlock& block,
                                                      const std::vector<const BYTE*>& rows)
{
    const int size = settings.BlockSize;
    const int x0 = block.PositionX;
    // The column left of the block and the rows around it are read below, so the block may not
    // touch the left edge and the band must hold two rows more than the block.
    if(sums.TextBlocksCount >= sums.BlocksCount || x0 < 1 || static_cast<int>(rows.size()) != size + 2) {
        BObj::GenerateInternalError(ContextCollectorSource, __LINE__);
    }
    const int area = size * size;
    for(int r = 0; r < size; r++) {
        const BYTE* row = rows[static_cast<std::size_t>(r) + 1];
        const BYTE* above = rows[static_cast<std::size_t>(r)];
        for(int x = x0; x < x0 + size; x++) {
            const int pixel = row[x];
            block.LuminanceHistogram[static_cast<std::size_t>(pixel)]++;
            // Neighbours may lie outside the block, but they are still inside the image.
            // Differences run from -255 to 255, and the offset of 255 maps them to bins 0 to 510.
            const int differences[QD_Count] = {pixel - row[x - 1], pixel - above[x], pixel - above[x - 1],
                                               pixel - above[x + 1]};
            for(int d = 0; d < QD_Count; d++) {
                block.DifferenceHistograms[static_cast<std::size_t>(d)]
                                          [static_cast<std::size_t>(differences[d] + 255)]++;
            }
        }
    }
    block.MeanLuminance = CalculateHistogramMean(block.LuminanceHistogram.data(), area);
    block.MinLuminance = GetFirstNonEmptyHistogramBin(block.LuminanceHistogram.data());
    block.MaxLuminance = std::max(GetLastNonEmptyHistogramBin(block.LuminanceHistogram.data()), block.MinLuminance);
    block.SigmaLuminance =
        CalculateHistogramStandardDeviation(block.LuminanceHistogram.data(), block.MeanLuminance, area);
    block.DynamicRange = block.MaxLuminance - block.MinLuminance;
    sums.SigmaSumAll += block.SigmaLuminance;
    // The bins must exist before the run counters below index them.
    for(std::vector<DWORD>& runs : block.RunHistograms) {
        runs.assign(static_cast<std::size_t>(size) + 1, 0);
    }

    const bool lowRange = block.DynamicRange <= MinDynamicRange || block.SigmaLuminance <= MinSigmaLuminance;
    // The binarizer is not asked about a flat block. Threshold 0 makes every nonzero pixel ink
    // there, so its ink count and runs are filled but do not decide its kind.
    block.Threshold = lowRange ? 0 : binarizer->GetThreshold(x0, block.PositionY);

    // Ink, its boundary and the runs.
    const int threshold = block.Threshold;
    for(int r = 0; r < size; r++) {
        const BYTE* row = rows[static_cast<std::size_t>(r) + 1];
        const BYTE* above = rows[static_cast<std::size_t>(r)];
        const BYTE* below = rows[static_cast<std::size_t>(r) + 2];
        CRunCounter runs(block.RunHistograms[QRK_HorizontalPaper], block.RunHistograms[QRK_HorizontalInk]);
        for(int x = x0; x < x0 + size; x++) {
            // A pixel equal to the threshold is paper, and the boundary test below uses the same
            // rule.
            const bool ink = row[x] > threshold;
            runs.Add(ink);
            if(!ink) {
                continue;
            }
            block.InkCount++;
            // The neighbours include pixels of adjoining blocks, so ink that continues across the
            // block's border is not boundary merely because the block ends. Runs, in contrast, are
            // cut at the border.
            if(row[x - 1] <= threshold || row[x + 1] <= threshold || above[x] <= threshold || below[x] <= threshold) {
                block.InkPerimeter++;
            }
        }
        runs.Finish();
    }
    for(int x = x0; x < x0 + size; x++) {
        CRunCounter runs(block.RunHistograms[QRK_VerticalPaper], block.RunHistograms[QRK_VerticalInk]);
        for(int r = 0; r < size; r++) {
            runs.Add(rows[static_cast<std::size_t>(r) + 1][x] > threshold);
        }
        runs.Finish();
    }
    AssertInSource(block.InkPerimeter <= block.InkCount, ContextCollectorSource);

    // The tests from here on run in a fixed order and the first match wins, so each block enters
    // one kind's counts. The three non-text kinds replace the flags, dropping QBF_Measured, while
    // text adds its bit to it.
    if(lowRange) {
        sums.LowRangeMeanSum += block.MeanLuminance;
        sums.LowRangeBlocksCount++;
        sums.SigmaSumNonText += block.SigmaLuminance;
        block.Flags = QBF_LowDynamicRange;
        return;
    }
    // The limit grows with the side, not the area: a block of 32 needs more than 48 boundary
    // pixels to pass on as text.
    if(block.InkPerimeter <= size * PerimeterPercent / 100) {
        sums.NoTextBlocksCount++;
        sums.SigmaSumNonText += block.SigmaLuminance;
        block.Flags = QBF_NoText;
        return;
    }
    // Reaching the limit is already too much: with 50 percent and a block of 32, 512 ink pixels
    // out of 1024 end here.
    if(block.InkCount >= percentOf(area, settings.MaxInkPercent)) {
        sums.DarkBlocksCount++;
        sums.SigmaSumNonText += block.SigmaLuminance;
        block.Flags = QBF_TooMuchInk;
        return;
    }
    block.Flags |= QBF_Text;
    sums.TextBlocksCount++;
    sums.SigmaSumText += block.SigmaLuminance;
    if(block.DynamicRange <= SuspiciousRange) {
        sums.SuspiciousBlocksCount++;
    }
    sums.PerimeterSum += block.InkPerimeter;
    sums.InkSum += block.InkCount;
    sums.RangeSum += block.DynamicRange;
    addDirectionStatistics(block);
    addStrokeStatistics(block);
}

void CQualityAssessmentContextCollector::addDirectionStatistics(CQualityAssessmentBlock& block)
{
    // The slot after the four directions collects their sum. It is added to, not set, and so
    // relies on the block being new and zeroed.
    CQualityDifferenceHistogram& total = block.DifferenceHistograms[QD_Count];
    for(int d = 0; d < QD_Count; d++) {
        for(int i = 0; i < QualityDifferenceBins; i++) {
            total[static_cast<std::size_t>(i)] +=
                block.DifferenceHistograms[static_cast<std::size_t>(d)][static_cast<std::size_t>(i)];
        }
    }
    // The upper level: the largest magnitudes taken until they hold four
    // differences per boundary pixel.
    const INT64 wanted = 4 * static_cast<INT64>(block.InkPerimeter);
    INT64 taken = 0;
    int steps = 0;
    // Each step takes one magnitude, starting at 255, from both ends of the histogram. The limit
    // on the steps keeps the zero difference out, even when there are too few differences to reach
    // the wanted number.
    while(taken < wanted && steps < 255) {
        taken += total[static_cast<std::size_t>(steps)] + total[static_cast<std::size_t>(510 - steps)];
        steps++;
    }
    // The level lies just below the last magnitude taken, so countAbove counts exactly those
    // taken. After 56 steps, covering 255 down to 200, upper is 199, and an EdgeLevelPercent of 50
    // makes lower 99.
    const int upper = std::max(255 - steps, 0);
    const int lower = upper * settings.EdgeLevelPercent / 100;
    for(int d = 0; d < QD_Count; d++) {
        const CQualityDifferenceHistogram& histogram = block.DifferenceHistograms[static_cast<std::size_t>(d)];
        block.StrongCounts[static_cast<std::size_t>(d)] = countAbove(histogram, upper);
        // The minimum of 1 protects the division below.
        block.EdgeCounts[static_cast<std::size_t>(d)] = std::max(countAbove(histogram, lower), 1);
        sums.StrongCountSums[static_cast<std::size_t>(d)] += block.StrongCounts[static_cast<std::size_t>(d)];
        sums.EdgeCountSums[static_cast<std::size_t>(d)] += block.EdgeCounts[static_cast<std::size_t>(d)];
        // Since lower is never above upper, the strong differences are among the edge ones and the
        // ratio stays within 0 to 100, the bins of the ratio histograms. For example, 30 strong
        // out of 120 gives 25.
        const int ratio = static_cast<int>(static_cast<INT64>(block.StrongCounts[static_cast<std::size_t>(d)]) * 100 /
                                           block.EdgeCounts[static_cast<std::size_t>(d)]);
        block.DirectionRatios[static_cast<std::size_t>(d)] = ratio;
        sums.RatioHistogram[static_cast<std::size_t>(ratio)]++;
        sums.DirectionRatioHistograms[static_cast<std::size_t>(d)][static_cast<std::size_t>(ratio)]++;
    }
}

void CQualityAssessmentContextCollector::addStrokeStatistics(CQualityAssessmentBlock& block)
{
    const int size = settings.BlockSize;
    const int area = size * size;
    const std::vector<DWORD>& inkRows = block.RunHistograms[QRK_HorizontalInk];
    const std::vector<DWORD>& inkColumns = block.RunHistograms[QRK_VerticalInk];
    const std::vector<DWORD>& paperRows = block.RunHistograms[QRK_HorizontalPaper];
    const std::vector<DWORD>& paperColumns = block.RunHistograms[QRK_VerticalPaper];
    std::array<int, QBS_Count>& stats = block.StrokeStats;
    const int thinLevel = percentOf(block.InkCount, 10);
    const int wideLevel = percentOf(block.InkCount, 30);
    // Runs along rows measure widths across vertical strokes, and runs along columns the thickness
    // of horizontal ones. The walk from below finds the length at which the shortest runs hold a
    // tenth of the ink; the one from above finds where the longest hold three tenths.
    stats[QBS_VerticalStrokeWidth] = walkFromBelow(inkRows, thinLevel);
    stats[QBS_HorizontalStrokeWidth] = walkFromBelow(inkColumns, thinLevel);
    stats[QBS_LetterWidth] = walkFromAbove(inkRows, wideLevel);
    stats[QBS_LetterHeight] = walkFromAbove(inkColumns, wideLevel);
    stats[QBS_WhiteStrokeWidth] = 0;
    INT64 paperSum = 0;
    for(int i = 1; i <= size; i++) {
        // Row and column runs share one sum, and the level is a tenth of the ink, not of the
        // paper. Starting at 1 skips the empty runs, so the result is at least 1 whenever the
        // level is reached.
        paperSum += static_cast<INT64>(i) *
                    (paperRows[static_cast<std::size_t>(i)] + paperColumns[static_cast<std::size_t>(i)]);
        if(paperSum >= thinLevel) {
            stats[QBS_WhiteStrokeWidth] = i;
            break;
        }
    }
    const int spaceLevel = percentOf(area - block.InkCount, 50);
    // The smaller direction is kept, so long paper runs along only one axis do not make the space
    // wide. The paper runs of either direction add up to all paper pixels, so half of them is
    // always reached and neither walk gives -1.
    stats[QBS_WhiteSpaceWidth] =
        std::min(walkFromAbove(paperRows, spaceLevel), walkFromAbove(paperColumns, spaceLevel));

    std::array<int, QPS_Count>& page = sums.StrokeSums;
    // The page sums have their own order, so the values are matched by name and must not be copied
    // by index.
    page[QPS_HorizontalStrokeWidth] += stats[QBS_HorizontalStrokeWidth];
    page[QPS_VerticalStrokeWidth] += stats[QBS_VerticalStrokeWidth];
    page[QPS_WhiteStrokeWidth] += stats[QBS_WhiteStrokeWidth];
    page[QPS_WhiteSpaceWidth] += stats[QBS_WhiteSpaceWidth];
    page[QPS_LetterWidth] += stats[QBS_LetterWidth];
    page[QPS_LetterHeight] += stats[QBS_LetterHeight];
}

} // namespace Image
