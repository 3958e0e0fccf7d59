// Math engine operations that the runtime calls directly, the settings
// reader and the random source.
#include "TestSupport.h"
#include "vexml/Errors.h"
#include "vexml/MathEngine.h"
#include "vexml/Random.h"
#include "vexml/SettingsReader.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <cmath>

using namespace VexML;
using namespace VexMLTest;

// Checks interpolation along an axis with single values and then with whole rows, using sizes
// small enough to work out by hand.
TEST(MathEngineTest, LinearInterpolationWithHalfPixelCentres)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    // Two objects of 2 positions x 1 value, to 4 positions.
    const BObj::CPtr<CDnnBlob> data = BlobOf(engine, ImageDesc(1, 1, 4, 1), {0, 4, 10, 20});
    const BObj::CPtr<CDnnBlob> result = CDnnBlob::Create2DImageBlob(engine, CT_Float, 1, 1, 1, 8, 1);
    // The numbers after the modes are 2 objects, 2 positions in each, 1 value per position and the
    // scale 2, giving 2 * 4 = 8 outputs. Output 1 lies at 0.25: 0 + 0.25 * 4 = 1, and in the
    // second object 10 + 0.25 * 10 = 12.5. The objects must not mix: the first ends at 4 and the
    // second starts at 10.
    engine.LinearInterpolation(data->GetData<float>(), result->GetData<float>(), IC_HalfPixel, IR_None, 2, 2, 1, 2.0f);
    // Output i maps to (i + 0.5) / 2 - 0.5: -0.25, 0.25, 0.75, 1.25, clamped into [0, 1].
    ExpectNear({0, 1, 3, 4, 10, 12.5f, 17.5f, 20}, ValuesOf(*result), 1e-6f);
    // Along the inner axis (objectSize 1 per row): 3 -> 6 rows of 2 values.
    const BObj::CPtr<CDnnBlob> rows = BlobOf(engine, ImageDesc(1, 3, 2, 1), {0, 1, 2, 3, 4, 5});
    const BObj::CPtr<CDnnBlob> taller = CDnnBlob::Create2DImageBlob(engine, CT_Float, 1, 1, 6, 2, 1);
    // Now 1 object of 3 positions with 2 values each. Output row 1 lies at 1.5 / 2 - 0.5 = 0.25, a
    // quarter of the way from (0, 1) to (2, 3), which is (0.5, 1.5). The last row would lie at
    // 2.25 and is clamped to row 2, giving (4, 5).
    engine.LinearInterpolation(rows->GetData<float>(), taller->GetData<float>(), IC_HalfPixel, IR_None, 1, 3, 2,
        6.0f / 3.0f);
    ExpectNear({0, 1, 0.5f, 1.5f, 1.5f, 2.5f, 2.5f, 3.5f, 3.5f, 4.5f, 4, 5}, ValuesOf(*taller), 1e-6f);
}

TEST(MathEngineTest, RowOperationsAndSparseProduct)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    const BObj::CPtr<CDnnBlob> matrix = BlobOf(engine, ImageDesc(1, 2, 2, 1), {1, 2, 3, 4});
    const BObj::CPtr<CDnnBlob> vector = BlobOf(engine, ImageDesc(1, 1, 2, 1), {10, 20});
    // The matrix is both input and output, so the operation has to work in place. Row 0 becomes 1
    // + 10 and 2 + 20.
    engine.AddVectorToMatrixRows(1, matrix->GetData<float>(), matrix->GetData<float>(), 2, 2, vector->GetData<float>());
    EXPECT_EQ((std::vector<float>{11, 22, 13, 24}), ValuesOf(*matrix));
    // Overwrites the sums just checked: both rows become copies of the vector.
    engine.SetVectorToMatrixRows(matrix->GetData<float>(), 2, 2, vector->GetData<float>());
    EXPECT_EQ((std::vector<float>{10, 20, 10, 20}), ValuesOf(*matrix));

    // (0 5 0 / 0 0 7) x (1 2 3)^T = (10 21).
    const BObj::CPtr<CDnnBlob> rowStarts = CDnnBlob::CreateVector(engine, CT_Int, 3);
    const BObj::CPtr<CDnnBlob> columns = CDnnBlob::CreateVector(engine, CT_Int, 2);
    // One entry more than there are rows: row r owns the elements from starts[r] up to, but not
    // including, starts[r + 1]. Row 0 has value 5 in column 1, so 5 * 2 = 10, and row 1 has 7 in
    // column 2, so 7 * 3 = 21.
    const int starts[] = {0, 1, 2};
    const int cols[] = {1, 2};
    rowStarts->CopyFrom(starts);
    columns->CopyFrom(cols);
    const BObj::CPtr<CDnnBlob> values = BlobOf(engine, ImageDesc(1, 1, 1, 2), {5, 7});
    const BObj::CPtr<CDnnBlob> x = BlobOf(engine, ImageDesc(1, 1, 1, 3), {1, 2, 3});
    const BObj::CPtr<CDnnBlob> y = CDnnBlob::CreateVector(engine, CT_Float, 2);
    // Holds handles to the blobs' data, so the blobs must stay alive while it is in use.
    CSparseMatrixDesc sparse;
    sparse.ElementCount = 2;
    sparse.Rows = rowStarts->GetData<int>();
    sparse.Columns = columns->GetData<int>();
    sparse.Values = values->GetData<float>();
    engine.MultiplySparseMatrixByMatrix(2, 3, 1, sparse, x->GetData<float>(), y->GetData<float>());
    EXPECT_EQ((std::vector<float>{10, 21}), ValuesOf(*y));
    // A column index outside the matrix is refused, not read.
    const int badCols[] = {1, 3};
    // Changes the data that the descriptor already points to, so it need not be filled again. With
    // a width of 3 the valid columns are 0 to 2, and 3 is the first one outside.
    columns->CopyFrom(badCols);
    EXPECT_NE("", InternalErrorSource([&] {
        engine.MultiplySparseMatrixByMatrix(2, 3, 1, sparse, x->GetData<float>(), y->GetData<float>());
    }));
}

TEST(MathEngineTest, DenseProductsOfOneRowAndOfSeveral)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    const BObj::CPtr<CDnnBlob> second = BlobOf(engine, ImageDesc(1, 2, 3, 1), {1, 2, 3, 4, 5, 6});
    // (1 2) x (1 2 3 / 4 5 6) = (9 12 15); with the row (3 4) below: (19 26 33).
    for(const int rows : {1, 2}) {
        SCOPED_TRACE(rows);
        // The one-row case takes the first row of the same data, so its result must equal the
        // first row of the two-row result.
        const std::vector<float> rowValues{1, 2, 3, 4};
        const BObj::CPtr<CDnnBlob> first =
            BlobOf(engine, ImageDesc(1, rows, 2, 1), std::vector<float>(rowValues.begin(), rowValues.begin() + 2 * rows));
        const BObj::CPtr<CDnnBlob> result = CDnnBlob::CreateVector(engine, CT_Float, 3 * rows);
        engine.MultiplyMatrixByMatrix(first->GetData<float>(), rows, 2, second->GetData<float>(), 3,
            result->GetData<float>());
        const std::vector<float> expected{9, 12, 15, 19, 26, 33};
        EXPECT_EQ(std::vector<float>(expected.begin(), expected.begin() + 3 * rows), ValuesOf(*result));
    }
    // (1 2 3) x (1 2 3 / 4 5 6)^T = (14 32); with the row (0 1 -1) below: (-1 -1).
    const BObj::CPtr<CDnnBlob> firstRows = BlobOf(engine, ImageDesc(1, 2, 3, 1), {1, 2, 3, 0, 1, -1});
    for(const int rows : {1, 2}) {
        SCOPED_TRACE(rows);
        const BObj::CPtr<CDnnBlob> result = CDnnBlob::CreateVector(engine, CT_Float, 2 * rows);
        // The second matrix is passed as stored, and the 2 is its row count, which becomes the
        // width of the result. For the first row: 1 * 1 + 2 * 2 + 3 * 3 = 14 and 1 * 4 + 2 * 5 + 3
        // * 6 = 32.
        engine.MultiplyMatrixByTransposedMatrix(firstRows->GetData<float>(), rows, 3, second->GetData<float>(), 2,
            result->GetData<float>());
        const std::vector<float> expected{14, 32, -1, -1};
        EXPECT_EQ(std::vector<float>(expected.begin(), expected.begin() + 2 * rows), ValuesOf(*result));
    }
}

// Large sparse products split over threads, wide ones by result columns
// (with a width that is no multiple of the column blocks), tall ones by rows.
TEST(MathEngineTest, LargeSparseProductsMatchTheDirectSum)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    struct CShape {
        int Height;
        int Width;
        int ResultWidth;
    } shapes[] = {{70, 300, 1001}, {5000, 64, 3}};
    for(const CShape& shape : shapes) {
        std::vector<int> starts{0};
        std::vector<int> columns;
        std::vector<float> values;
        for(int r = 0; r < shape.Height; ++r) {
            // Uneven steps of 1 to 5 keep the columns ascending without repeats while the gaps
            // vary. Row 0, for example, has columns 0, 1, 3, 7, 10 and so on.
            for(int c = r % 3; c < shape.Width; c += 1 + (r + c) % 5) {
                columns.push_back(c);
                // Whole numbers from -6 to 6, so some stored elements are explicit zeros.
                values.push_back(static_cast<float>((r * 7 + c) % 13) - 6.0f);
            }
            // Written after each row and following the initial 0, so there are Height + 1 entries
            // and the last is the element count.
            starts.push_back(static_cast<int>(columns.size()));
        }
        const std::vector<float> dense = RandomValues(shape.Width * shape.ResultWidth, 9);
        std::vector<float> expected(static_cast<std::size_t>(shape.Height) * shape.ResultWidth);
        for(int r = 0; r < shape.Height; ++r) {
            for(int i = 0; i < shape.ResultWidth; ++i) {
                // Summed in double so that the reference adds next to no rounding of its own. The
                // tolerance below is for the engine's float sums.
                double sum = 0;
                for(int k = starts[r]; k < starts[r + 1]; ++k) {
                    // The dense matrix is stored by rows: the element's column selects the row,
                    // and i the position in it.
                    sum += static_cast<double>(values[k]) * dense[static_cast<std::size_t>(columns[k]) * shape.ResultWidth + i];
                }
                expected[static_cast<std::size_t>(r) * shape.ResultWidth + i] = static_cast<float>(sum);
            }
        }
        const auto startBlob = CDnnBlob::CreateVector(engine, CT_Int, static_cast<int>(starts.size()));
        const auto columnBlob = CDnnBlob::CreateVector(engine, CT_Int, static_cast<int>(columns.size()));
        const auto valueBlob = CDnnBlob::CreateVector(engine, CT_Float, static_cast<int>(values.size()));
        startBlob->CopyFrom(starts.data());
        columnBlob->CopyFrom(columns.data());
        valueBlob->CopyFrom(values.data());
        const auto x = BlobOf(engine, ImageDesc(1, 1, shape.Width, shape.ResultWidth), dense);
        const auto y = CDnnBlob::Create2DImageBlob(engine, CT_Float, 1, 1, shape.Height, shape.ResultWidth, 1);
        CSparseMatrixDesc sparse;
        sparse.ElementCount = static_cast<int>(values.size());
        sparse.Rows = startBlob->GetData<int>();
        sparse.Columns = columnBlob->GetData<int>();
        sparse.Values = valueBlob->GetData<float>();
        engine.MultiplySparseMatrixByMatrix(shape.Height, shape.Width, shape.ResultWidth, sparse, x->GetData<float>(),
            y->GetData<float>());
        ExpectNear(expected, ValuesOf(*y), 1e-3f);
    }
}

// Compares an engine under a temporary pool limit with the same engine after the limit is lifted.
// Each pair of HeapAlloc and HeapFree leaves one freed block, which the engine either keeps or
// gives back.
TEST(MathEngineTest, PoolLimitDecidesWhatFreedMemoryIsKept)
{
    const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
    // Above the limit of 2 set below, while the block of 1024 bytes is well under it.
    const std::size_t big = 3 * 1024 * 1024;
    {
        CPoolBlobSizeLimitSwitcher limit(*engine, 2);
        EXPECT_EQ(2u, engine->GetPoolBlobSizeLimit());
        engine->HeapFree(engine->HeapAlloc(big));
        engine->HeapFree(engine->HeapAlloc(1024));
        // The big block was given back, and the next check shows that the small one was kept.
        EXPECT_LT(engine->GetPoolMemoryUsage(), big);
        EXPECT_GE(engine->GetPoolMemoryUsage(), 1024u);
    }
    // The switcher put the old limit back when its block ended. On this engine 0 means no limit,
    // so the big block is now kept after it is freed.
    EXPECT_EQ(0u, engine->GetPoolBlobSizeLimit());
    engine->HeapFree(engine->HeapAlloc(big));
    EXPECT_GE(engine->GetPoolMemoryUsage(), big);
    engine->CleanUp();
    EXPECT_EQ(0u, engine->GetPoolMemoryUsage());
}

// Nobody cleans the process-wide engine up: a pool there would keep a block
// of every size that the process's models ever freed.
TEST(MathEngineTest, DefaultEngineGivesFreedBlocksBackAtOnce)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    // The limit reads 0 as on a new engine, yet here nothing is kept, so the limit alone does not
    // tell whether an engine pools memory.
    ASSERT_EQ(0u, engine.GetPoolBlobSizeLimit());
    for(const std::size_t bytes : {std::size_t(1000), std::size_t(5000), std::size_t(3) << 20}) {
        engine.HeapFree(engine.HeapAlloc(bytes));
        EXPECT_EQ(0u, engine.GetPoolMemoryUsage()) << bytes;
    }
    // Setting a limit must not turn pooling on. The switcher also restores the old value at the
    // end, which matters because the engine is shared by the whole process.
    CPoolBlobSizeLimitSwitcher limit(engine, 2);
    engine.HeapFree(engine.HeapAlloc(1000));
    EXPECT_EQ(0u, engine.GetPoolMemoryUsage());
}

// Stores one global and one layer value, reads them into a second reader and looks up both present
// and absent names.
TEST(SettingsReaderTest, GlobalAndLayerValuesSurviveTheArchive)
{
    CDnnSettingsReader settings;
    settings.SetNetworkGlobalParam("NoiseDimension", "2");
    settings.SetNetworkLayerParam("coords", "BlobFillerParams", "Scale", "4");
    BObj::CMemoryFile file;
    {
        // The archive ends with this block, before the file's buffer and length are used below.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        settings.Serialize(archive);
    }
    CDnnSettingsReader loaded;
    {
        BObj::CMemoryFile reader(file.GetBuffer(), static_cast<int>(file.GetLength()));
        BObj::CArchive archive(reader, BObj::CArchive::Loading);
        loaded.Serialize(archive);
    }
    EXPECT_TRUE(loaded.HasNetworkGlobalParam("NoiseDimension"));
    EXPECT_EQ(BObj::CString("2"), loaded.GetNetworkGlobalParamString("NoiseDimension", ""));
    // A name that was never set gives the caller's default back and no error.
    EXPECT_EQ(BObj::CString("d"), loaded.GetNetworkGlobalParamString("Other", "d"));
    EXPECT_TRUE(loaded.HasNetworkLayerParam("coords", "BlobFillerParams", "Scale"));
    // Layer, section and parameter must match together. This line differs from the stored entry in
    // the parameter, the next one in the layer.
    EXPECT_FALSE(loaded.HasNetworkLayerParam("coords", "BlobFillerParams", "Coordinate"));
    EXPECT_FALSE(loaded.HasNetworkLayerParam("other", "BlobFillerParams", "Scale"));
    EXPECT_EQ(BObj::CString("4"), loaded.GetNetworkLayerParamString("coords", "BlobFillerParams", "Scale", ""));
    // A truncated form is bad data.
    BObj::CMemoryFile truncated(file.GetBuffer(), static_cast<int>(file.GetLength()) - 1);
    BObj::CArchive archive(truncated, BObj::CArchive::Loading);
    CDnnSettingsReader broken;
    EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { broken.Serialize(archive); }));
    // The failed load must not leave behind the values it had read up to that point.
    EXPECT_TRUE(broken.IsEmpty());
}

TEST(RandomTest, SeededSequencesRepeatAndNormalsHaveTheirMoments)
{
    // Two sources with the same seed and one with another: a and b must agree at each step, and c
    // must differ from them somewhere.
    CRandom a(0);
    CRandom b(0);
    CRandom c(1);
    bool differs = false;
    for(int i = 0; i < 16; ++i) {
        const unsigned next = a.Next();
        EXPECT_EQ(next, b.Next());
        // A single difference is enough, since separate values may coincide by chance. Once one is
        // found, || skips the call and c no longer advances, while a and b still move together.
        differs = differs || next != c.Next();
    }
    EXPECT_TRUE(differs);

    // The fixed seed gives the same samples on each run, so the limits below cannot fail now and
    // then by chance.
    CRandom normal(7);
    double sum = 0;
    double squares = 0;
    const int n = 20000;
    for(int i = 0; i < n; ++i) {
        const double value = normal.Normal(1.0, 2.0);
        sum += value;
        squares += value * value;
    }
    const double mean = sum / n;
    // With deviation 2 and 20000 samples the mean has a standard error of 2 / sqrt(20000), about
    // 0.014, so 0.05 leaves more than three of them.
    EXPECT_NEAR(1.0, mean, 0.05);
    // The deviation is the root of the mean square less the squared mean. It must be 2, so the
    // second argument of Normal is a standard deviation and not a variance.
    EXPECT_NEAR(2.0, std::sqrt(squares / n - mean * mean), 0.05);
    for(int i = 0; i < 100; ++i) {
        const int value = normal.UniformInt(-2, 2);
        // Both ends are allowed values. The loop checks the range alone and does not require that
        // each value occurs.
        EXPECT_TRUE(value >= -2 && value <= 2);
    }
}

TEST(ErrorsTest, InvalidStringValueHasAText)
{
    try {
        BObj::GenerateCheck(ERR_INVALID_STRING_VALUE, u"abc");
        // Reached if GenerateCheck returns normally, so a missing exception fails the test.
        FAIL();
    } catch(const BObj::CCheckError& e) {
        EXPECT_EQ(ERR_INVALID_STRING_VALUE, e.Error());
        // Looks for the argument alone, so the wording around it can change without breaking the
        // test.
        EXPECT_NE(std::u16string::npos, e.MessageText().Str().find(u"abc"));
    }
}
