/*
 * Tests that TDiskOut writes WAV files correctly. A parameterised suite writes each header form
 * (plain or extensible, integer or float, empty or four frames) through SetFormatEx, SetDevice,
 * Open, Write and Close, then compares the result with hand-written bytes and, when soxi is
 * installed, with what sox reads back. The remaining tests cover buffer sizing, settings refused
 * while a file is open, failures when there is no file, the destructor completing the header, and
 * one play split over several files through TDiskFiles with a tap that sees each file's bytes.
 * Every file goes into a TempDir.
 */
#include "output/DiskOut.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "output/WavFile.h"

namespace vantrel {
namespace {

using testing::Hex;
using testing::Le32;
using testing::TempDir;

// Distinct bytes, so misplaced or lost data shows.
std::string Pattern(std::size_t bytes)
{
    // 7 is odd and so coprime with 256, so the bytes cycle with period 256: byte 0 is 1, byte 1 is
    // 8, byte 37 is 260 mod 256 = 4, and no two of the first 256 bytes are equal.
    std::string data;
    for (std::size_t i = 0; i < bytes; ++i)
        data += static_cast<char>(i * 7 + 1);
    return data;
}

// One header form: the type and layout passed to SetFormatEx, the frames written, the expected
// header as spaced hex, and the strings soxi should print for encoding and bits.
struct HeaderCase {
    const char* name;
    TWaveDataType type;
    bool extensible;
    int frames;
    const char* header; // with the sizes Close writes
    const char* soxiEncoding;
    const char* soxiBits;
};

// Lets gtest show a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every header below is written out by hand from the RIFF/WAVE layout, 2 channels at 44100 Hz
// (44 AC 00 00); 0 frames gives the sizes of an empty file.
const HeaderCase kHeaders[] = {
    {"Pcm16", wdInt16, false, 4,
     "52494646 34000000 57415645 666D7420 10000000 0100 0200 44AC0000 10B10200 0400 1000"
     "64617461 10000000",
     "Signed Integer PCM", "16"},
    {"Pcm24PackedEmpty", wdInt24, false, 0,
     "52494646 24000000 57415645 666D7420 10000000 0100 0200 44AC0000 98090400 0600 1800"
     "64617461 00000000",
     "Signed Integer PCM", "24"},
    {"Float32Empty", wdFloat32, false, 0,
     "52494646 26000000 57415645 666D7420 12000000 0300 0200 44AC0000 20620500 0800 2000 0000"
     "64617461 00000000",
     "Floating Point PCM", "32"},
    {"Float64", wdFloat64, false, 4,
     "52494646 66000000 57415645 666D7420 12000000 0300 0200 44AC0000 40C40A00 1000 4000 0000"
     "64617461 40000000",
     "Floating Point PCM", "64"},
    {"ExtensiblePcm24", wdInt24, true, 4,
     "52494646 54000000 57415645 666D7420 28000000 FEFF 0200 44AC0000 98090400 0600 1800"
     "1600 1800 03000000 01000000 0000 1000 800000AA00389B71 64617461 18000000",
     "Signed Integer PCM", "24"},
    {"ExtensibleFloat32Empty", wdFloat32, true, 0,
     "52494646 3C000000 57415645 666D7420 28000000 FEFF 0200 44AC0000 20620500 0800 2000"
     "1600 2000 03000000 03000000 0000 1000 800000AA00389B71 64617461 00000000",
     "Floating Point PCM", "32"},
};

// Each case writes its file into the fixture's own TempDir, so cases never see each other's files.
class DiskOutHeader : public ::testing::TestWithParam<HeaderCase> {
protected:
    // Writes the case's frames through a TDiskOut and returns the file.
    std::string WriteFile(const HeaderCase& c)
    {
        const std::string file = dir_.File(std::string(c.name) + ".wav");
        TDiskOut out;
        // Rate, channels and mask are the same for every case, so each header differs only by
        // type, layout and data size.
        EXPECT_TRUE(out.SetFormatEx(c.type, c.extensible, 44100, 2, 3));
        EXPECT_TRUE(out.SetDevice(file));
        EXPECT_TRUE(out.Open());
        // Empty cases never call Write, so the file is the header alone, with the sizes Close
        // writes.
        if (c.frames > 0) {
            EXPECT_TRUE(out.Write(data_.data(), data_.size()));
        }
        EXPECT_TRUE(out.Close());
        // A clean run leaves no error text behind.
        EXPECT_TRUE(out.GetLastError().empty());
        return file;
    }

    void SetUp() override
    {
        // Data size is frames × 2 channels × GetDataBytes(type); with 2-byte samples, four frames
        // give 4 × 2 × 2 = 16 bytes.
        data_ = Pattern(static_cast<std::size_t>(GetParam().frames) * 2 * GetDataBytes(GetParam().type));
    }

    TempDir dir_;
    std::string data_;
};

TEST_P(DiskOutHeader, MatchesTheHandWrittenBytes)
{
    const HeaderCase& c = GetParam();
    const std::string bytes = TempDir::Read(WriteFile(c));
    const std::string header = Hex(c.header);
    // The total length is checked first, so extra or missing bytes fail before the header and data
    // are compared separately.
    ASSERT_EQ(bytes.size(), header.size() + data_.size());
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    EXPECT_EQ(bytes.substr(header.size()), data_);
}

TEST_P(DiskOutHeader, ReadsBackWithSoxi)
{
    if (!testing::HaveSoxi())
        GTEST_SKIP() << "soxi is not installed (package sox)";
    const HeaderCase& c = GetParam();
    const std::string file = WriteFile(c);
    EXPECT_EQ(testing::Soxi('c', file), "2");
    EXPECT_EQ(testing::Soxi('r', file), "44100");
    EXPECT_EQ(testing::Soxi('b', file), c.soxiBits);
    EXPECT_EQ(testing::Soxi('e', file), c.soxiEncoding);
    // soxi -s counts samples per channel, which equals the frames written.
    EXPECT_EQ(testing::Soxi('s', file), std::to_string(c.frames));
}

// Naming each instance after its case makes results read as Forms/DiskOutHeader.<test>/Pcm16.
INSTANTIATE_TEST_SUITE_P(Forms, DiskOutHeader, ::testing::ValuesIn(kHeaders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DiskOut, BufferSizeFollowsFormatAndLength)
{
    TDiskOut out;
    // Defaults: 1000 ms at 44100 Hz is 44100 frames; 176400 bytes is 4 bytes per frame.
    EXPECT_EQ(out.GetBufferFrames(), 44100u); // 1000 ms
    EXPECT_EQ(out.GetBufferBytes(), 176400u);
    // 500 ms halves the frames to 22050; the second argument does not change the size.
    ASSERT_TRUE(out.SetBuffer(500, 7));
    EXPECT_EQ(out.GetBufferFrames(), 22050u);
    EXPECT_EQ(out.GetBufferBytes(), 88200u);
    // The 500 ms length is kept across a format change: 48000 × 0.5 = 24000 frames, each 16 bytes
    // for two 64-bit samples.
    ASSERT_TRUE(out.SetFormatEx(wdFloat64, false, 48000, 2, 3));
    EXPECT_EQ(out.GetBufferFrames(), 24000u);
    EXPECT_EQ(out.GetBufferBytes(), 24000u * 16);
    // Mono 8-bit means one byte per frame, so bytes equal frames.
    ASSERT_TRUE(out.SetFormat(1, 8, 11025));
    ASSERT_TRUE(out.SetBuffer(333, 1));
    EXPECT_EQ(out.GetBufferFrames(), 3671u); // 11025 * 333 / 1000, rounded down
    EXPECT_EQ(out.GetBufferBytes(), 3671u);
}

// While a file is open the settings that shape it are refused; SetFormatEx is taken but
// the file keeps the header form it was created with, so Close patches the right offsets.
TEST(DiskOut, OpenFileKeepsItsSettings)
{
    TempDir dir;
    const std::string file = dir.File("a.wav");
    TDiskOut out;
    ASSERT_TRUE(out.SetDevice(file));
    ASSERT_TRUE(out.Open());
    // A second Open is refused while the first file is open.
    EXPECT_FALSE(out.Open());
    EXPECT_FALSE(out.SetDevice(dir.File("b.wav")));
    EXPECT_FALSE(out.SetFormat(1, 8, 8000));
    // The refused SetBuffer leaves the 44100-frame default in place.
    EXPECT_FALSE(out.SetBuffer(10, 1));
    EXPECT_EQ(out.GetBufferFrames(), 44100u);
    // SetFormatEx still succeeds, but the header written at Open is kept.
    EXPECT_TRUE(out.SetFormatEx(wdFloat32, true, 44100, 2, 3));
    const std::string data = Pattern(400);
    EXPECT_TRUE(out.Write(data.data(), data.size()));
    EXPECT_TRUE(out.Close());

    // The refused SetDevice created no second file.
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.wav")));
    const std::string bytes = TempDir::Read(file);
    // 444 = 44-byte plain header + 400 data bytes; the RIFF size at offset 4 is 444 − 8 = 436, the
    // fmt chunk length at 16 is still the plain 16, and the data size at 40 is 400.
    ASSERT_EQ(bytes.size(), 444u);
    EXPECT_EQ(Le32(bytes, 4), 436u);
    EXPECT_EQ(Le32(bytes, 16), 16u);
    EXPECT_EQ(Le32(bytes, 40), 400u);
    EXPECT_EQ(bytes.substr(44), data);
}

TEST(DiskOut, WithoutAFileNothingIsWritten)
{
    TempDir dir;
    TDiskOut out;
    const char byte = 0;
    // With no file set, Write and Close fail, and a numeric device index is refused, since the
    // disk output takes a path.
    EXPECT_FALSE(out.Write(&byte, 1));
    EXPECT_FALSE(out.Close());
    EXPECT_FALSE(out.SetDevice(3));

    // The path is accepted even though its folder is missing; only Open fails, and its error names
    // the path.
    ASSERT_TRUE(out.SetDevice(dir.File("missing/folder/x.wav")));
    EXPECT_FALSE(out.Open());
    EXPECT_FALSE(out.IsOpen());
    EXPECT_NE(out.GetLastError().find("missing/folder/x.wav"), std::string::npos) << out.GetLastError();
    EXPECT_FALSE(out.Write(&byte, 1));
}

// Destroying the output with a file open completes the header.
TEST(DiskOut, DestructorCompletesTheFile)
{
    TempDir dir;
    const std::string file = dir.File("a.wav");
    const std::string data = Pattern(64);
    {
        // The output is destroyed at the closing brace with the file still open.
        TDiskOut out;
        ASSERT_TRUE(out.SetDevice(file));
        ASSERT_TRUE(out.Open());
        ASSERT_TRUE(out.Write(data.data(), data.size()));
    }
    const std::string bytes = TempDir::Read(file);
    // 108 = 44 + 64, and the RIFF size is 108 − 8 = 100.
    ASSERT_EQ(bytes.size(), 108u);
    EXPECT_EQ(Le32(bytes, 4), 100u);
    EXPECT_EQ(Le32(bytes, 40), 64u);
}

// One play spread over files: each takes exactly its frames, writes that cross a boundary
// are split there, a file of no frames is still made, and the tap sees every byte each
// file receives.
TEST(DiskOut, SpreadsOnePlayOverFilesAtTheirFrameCounts)
{
    // Begun checks that files start in order 0, 1, 2…, and Written appends each byte to the string
    // of the file it was written to.
    struct Tap final : TDiskTap {
        std::vector<std::string> paths, bytes;
        void Begun(std::size_t file, const std::string& path) override
        {
            EXPECT_EQ(file, paths.size());
            paths.push_back(path);
            bytes.emplace_back();
        }
        void Written(std::size_t file, const std::uint8_t* data, std::size_t count) override
        {
            ASSERT_LT(file, bytes.size());
            bytes[file].append(reinterpret_cast<const char*>(data), count);
        }
    } tap;
    TempDir dir;
    TDiskOut out;
    TDiskFiles files;
    // With 14 four-byte frames in all, the first three files take 5 + 0 + 3 = 8, so the last takes
    // 14 − 8 = 6, not its listed 4.
    files.frames = {5, 0, 3, 4}; // the last one takes all the rest
    files.pathOf = [&](std::size_t i) { return dir.File("f" + std::to_string(i) + ".wav"); };
    files.tap = &tap;
    ASSERT_TRUE(out.SetFiles(files));
    ASSERT_TRUE(out.Open());
    const std::string data = Pattern(4 * 14);
    // The first 7 frames split as 5 to f0, none to f1 and 2 to f2; the next 7 give 1 to f2 and 6
    // to f3.
    ASSERT_TRUE(out.Write(data.data(), 4 * 7)); // across the first two boundaries
    ASSERT_TRUE(out.Write(data.data() + 4 * 7, 4 * 7));
    ASSERT_TRUE(out.Close());
    const std::size_t expected[] = {5, 0, 3, 6};
    ASSERT_EQ(tap.paths.size(), 4u);
    std::string joined;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string bytes = TempDir::Read(dir.File("f" + std::to_string(i) + ".wav"));
        ASSERT_EQ(bytes.size(), 44 + 4 * expected[i]) << i;
        EXPECT_EQ(Le32(bytes, 40), 4 * expected[i]) << i;
        EXPECT_EQ(tap.paths[i], dir.File("f" + std::to_string(i) + ".wav"));
        // What the tap saw for each file equals that file's payload after the 44-byte header.
        EXPECT_EQ(tap.bytes[i], bytes.substr(44)) << i;
        joined += bytes.substr(44);
    }
    // The payloads joined in file order are exactly the input, so no frame was lost or doubled at
    // a split.
    EXPECT_EQ(joined, data);
}

// A play that stops inside a file leaves the later ones unmade.
TEST(DiskOut, StoppedPlayMakesNoFileBeyondIt)
{
    TempDir dir;
    TDiskOut out;
    TDiskFiles files;
    // Three frames over files of two: f0 is full, f1 gets one frame (44 + 4 bytes), and f2 is
    // never begun.
    files.frames = {2, 2, 2};
    files.pathOf = [&](std::size_t i) { return dir.File("f" + std::to_string(i) + ".wav"); };
    ASSERT_TRUE(out.SetFiles(files));
    ASSERT_TRUE(out.Open());
    const std::string data = Pattern(4 * 3);
    ASSERT_TRUE(out.Write(data.data(), data.size()));
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(TempDir::Read(dir.File("f1.wav")).size(), 44u + 4);
    EXPECT_FALSE(std::filesystem::exists(dir.File("f2.wav")));
}

} // namespace
} // namespace vantrel
