// `vantrel-cli cdg` on the .cdg file that `rip --cdg` wrote from a generated CD+G disc,
// against FFmpeg's cdgraphics decoder as an outside reference: the colour indices of the
// screen after the same packs. Where FFmpeg draws differently from this decoder, a case
// below names the difference and shows it on a few packs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CliRun.h"
#include "common/Bitmap4.h"
#include "common/TempDir.h"
#include "vdrive/codec/CdgPack.h"

namespace vantrel {
namespace {

using testing::Execute;
using testing::Outcome;
namespace P = vdrive::CdgPacks;
using vdrive::CdgHScroll;
using vdrive::CdgPack;
using vdrive::CdgVScroll;

constexpr std::size_t kPack = 24;
constexpr int kW = 300, kH = 216;
constexpr std::size_t kFrameBytes = kW * kH + 1024; // FFmpeg's pal8 raw frame: indices, then the palette

// A tile of colour 1 all over.
CdgPack Solid(int column, int row)
{
    P::TileRows rows;
    rows.fill(0x3F);
    return P::TileBlock(0, 1, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), rows);
}

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

// FFmpeg's pictures of a .cdg file: one frame per graphics pack, at its pack number.
class FfmpegFrames {
public:
    explicit FfmpegFrames(const std::string& cdg)
    {
        const Outcome probe = Execute("ffprobe -v error -show_entries frame=pts -of csv=p=0 " + Quote(cdg));
        EXPECT_EQ(probe.status, 0) << probe.out;
        for (std::size_t at = 0; at < probe.out.size();) {
            std::size_t end = probe.out.find('\n', at);
            if (end == std::string::npos)
                end = probe.out.size();
            if (end > at)
                pts_.push_back(std::stoll(probe.out.substr(at, end - at)));
            at = end + 1;
        }
        pipe_.reset(::popen(("ffmpeg -v error -i " + Quote(cdg) +
                             " -fps_mode passthrough -f rawvideo -pix_fmt pal8 - 2>/dev/null").c_str(), "r"));
        EXPECT_TRUE(pipe_);
        frame_.assign(kFrameBytes, 0); // before any frame: all 0
    }
    std::size_t Count() const { return pts_.size(); }

    // The screen after the first `packs` packs; positions must come in ascending order.
    const std::vector<std::uint8_t>& After(long long packs)
    {
        const auto wanted = static_cast<std::size_t>(std::lower_bound(pts_.begin(), pts_.end(), packs) - pts_.begin());
        while (read_ < wanted && pipe_) {
            if (std::fread(frame_.data(), 1, kFrameBytes, pipe_.get()) != kFrameBytes) {
                ADD_FAILURE() << "FFmpeg gave fewer frames than ffprobe counted";
                break;
            }
            ++read_;
        }
        return frame_;
    }

private:
    struct Close {
        void operator()(FILE* f) const { ::pclose(f); }
    };
    std::vector<long long> pts_;
    std::unique_ptr<FILE, Close> pipe_;
    std::vector<std::uint8_t> frame_;
    std::size_t read_ = 0;
};

class CdgDecodeTest : public ::testing::Test {
protected:
    Outcome Cli(const std::string& arguments) { return Execute(std::string(VANTREL_CLI) + " " + arguments); }
    Outcome Decode(const std::string& arguments) { return Cli("cdg " + arguments); }
    testing::Bitmap4 Picture(const std::string& folder, long long at)
    {
        return testing::ReadBitmap4(testing::TempDir::Read(dir.File(folder + "/" + std::to_string(at) + ".bmp")));
    }
    std::string WriteCdg(const std::string& name, const std::vector<CdgPack>& packs)
    {
        std::string bytes;
        for (const CdgPack& p : packs)
            bytes.append(p.begin(), p.end());
        return dir.Write(name, bytes);
    }

    testing::TempDir dir;
};

// FFmpeg draws a tile at its place moved by the smooth-scroll offsets of the last scroll
// pack; this decoder keeps tiles at their place and moves only what the screen shows. So
// after the last Memory Preset and before the next scroll, the saved picture (which ignores
// the offsets) at (x, y) is FFmpeg's at (x + h, y + v).
struct Offsets {
    int h = 0, v = 0;
};
Offsets LastScrollOffsets(const std::string& cdg, long long packs)
{
    Offsets o;
    for (long long i = 0; i < packs; ++i) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(cdg.data() + i * kPack);
        const int instruction = p[1] & 0x3F;
        if ((p[0] & 0x3F) == 9 && (instruction == 20 || instruction == 24))
            o = {std::min(p[5] & 7, 5), std::min(p[6] & 15, 11)};
    }
    return o;
}

// Whether a scroll pack lies after the last Memory Preset among the first `packs` packs.
bool ScrolledSincePreset(const std::string& cdg, long long packs)
{
    bool scrolled = false;
    for (long long i = 0; i < packs; ++i) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(cdg.data() + i * kPack);
        const int instruction = p[1] & 0x3F;
        if ((p[0] & 0x3F) != 9)
            continue;
        if (instruction == 1 && (p[5] & 15) == 0)
            scrolled = false;
        if (instruction == 20 || instruction == 24)
            scrolled = true;
    }
    return scrolled;
}

TEST_F(CdgDecodeTest, RippedDiscDecodesToFfmpegsScreens)
{
    const Outcome made = Execute(std::string(MKDISC) + " -e 'disc sub=raw\ntrack length=00:10:00 cdg=1' " +
                                 dir.File("disc"));
    ASSERT_EQ(made.status, 0) << made.out;
    const Outcome ripped = Cli("rip --image " + dir.File("disc/disc.cue") + " --out " + dir.File("rip") + " --cdg");
    ASSERT_EQ(ripped.status, 0) << ripped.out;
    const std::string cdgFile = dir.File("rip/Track 01.cdg");
    const std::string cdg = testing::TempDir::Read(cdgFile);
    const auto packs = static_cast<long long>(cdg.size() / kPack);
    ASSERT_EQ(packs, 3000);

    // Every 5th pack position where the two models of smooth scrolling agree.
    std::vector<long long> positions;
    std::string list;
    for (long long at = 0; at <= packs; at += 5)
        if (!ScrolledSincePreset(cdg, at)) {
            positions.push_back(at);
            list += (list.empty() ? "" : ",") + std::to_string(at);
        }
    ASSERT_GE(positions.size(), 400u);
    const Outcome decoded = Decode(Quote(cdgFile) + " --at " + list + " --out " + dir.File("ours"));
    ASSERT_EQ(decoded.status, 0) << decoded.out;

    FfmpegFrames ffmpeg(cdgFile);
    ASSERT_GT(ffmpeg.Count(), 1000u);
    int withTiles = 0, withOffsets = 0;
    for (const long long at : positions) {
        SCOPED_TRACE(::testing::Message() << "after " << at << " packs");
        const testing::Bitmap4 ours = Picture("ours", at);
        ASSERT_TRUE(ours.valid);
        const std::vector<std::uint8_t>& theirs = ffmpeg.After(at);
        const Offsets o = LastScrollOffsets(cdg, at);
        withOffsets += o.h != 0 || o.v != 0;
        ASSERT_EQ(ours.At(0, 0), theirs[0]) << "the border";
        bool tiles = false;
        // Within the safe area on both sides (FFmpeg's border is the border colour).
        for (int y = 12; y < 204 - o.v; ++y)
            for (int x = 6; x < 294 - o.h; ++x) {
                const std::uint8_t theirsAt = theirs[static_cast<std::size_t>(y + o.v) * kW + x + o.h];
                ASSERT_EQ(ours.At(x, y), theirsAt) << "screen " << x << ", " << y;
                tiles = tiles || theirsAt != theirs[kW * 12 + 6];
            }
        withTiles += tiles;
    }
    EXPECT_GT(withTiles, 300) << "most positions show drawn tiles, not a plain screen";
    EXPECT_GT(withOffsets, 100) << "and many come after a smooth-scroll offset";

    // A saved picture is a bitmap file that viewers open.
    const Outcome kind = Execute("file " + Quote(dir.File("ours/" + std::to_string(positions.back()) + ".bmp")));
    EXPECT_NE(kind.out.find("PC bitmap, Windows 3.x format, 300 x 216 x 4"), std::string::npos) << kind.out;
}

// Where FFmpeg and this decoder draw differently. Ours is the screen as the window shows
// it (the offsets applied: --size 300x216); FFmpeg's is its frame after the same packs.
struct Difference {
    const char* name;
    std::vector<CdgPack> packs;
    int x, y;
    std::uint8_t ours, ffmpeg;
};

TEST_F(CdgDecodeTest, WhereFfmpegDiffers)
{
    const std::vector<Difference> cases = {
        {"a tile at column 0, row 0: FFmpeg shows it, here the border covers it", {Solid(0, 0)}, 0, 0, 0, 1},
        {"a tile at column 49, row 17 likewise", {Solid(49, 17)}, 299, 215, 0, 1},
        {"a scroll copy left: FFmpeg shows the picture moved under the border, here the border covers it",
         {Solid(1, 1), P::ScrollCopy(CdgHScroll::Left, 0, CdgVScroll::None, 0)}, 0, 12, 0, 1},
        {"a horizontal offset of 2: FFmpeg moves what is drawn 2 right, here the screen shows it 2 left",
         {Solid(2, 2), P::ScrollCopy(CdgHScroll::None, 2, CdgVScroll::None, 0)}, 10, 24, 1, 0},
        {"the same seen on FFmpeg's side", {Solid(2, 2), P::ScrollCopy(CdgHScroll::None, 2, CdgVScroll::None, 0)},
         19, 24, 0, 1},
        {"tiles after a vertical offset of 3: FFmpeg draws them 3 lower, here the screen shows them 3 higher",
         {P::ScrollCopy(CdgHScroll::None, 0, CdgVScroll::None, 3), Solid(2, 2)}, 12, 21, 1, 0},
        {"the same seen on FFmpeg's side", {P::ScrollCopy(CdgHScroll::None, 0, CdgVScroll::None, 3), Solid(2, 2)},
         12, 38, 0, 1},
    };
    int n = 0;
    for (const Difference& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CdgPack> packs = {P::MemoryPreset(0)};
        packs.insert(packs.end(), c.packs.begin(), c.packs.end());
        const std::string file = WriteCdg("case" + std::to_string(n) + ".cdg", packs);
        const std::string out = "case" + std::to_string(n++);
        const Outcome decoded =
            Decode(file + " --at " + std::to_string(packs.size()) + " --out " + dir.File(out) + " --size 300x216");
        ASSERT_EQ(decoded.status, 0) << decoded.out;
        const testing::Bitmap4 ours = Picture(out, static_cast<long long>(packs.size()));
        ASSERT_TRUE(ours.valid);
        FfmpegFrames ffmpeg(file);
        const std::vector<std::uint8_t>& theirs = ffmpeg.After(static_cast<long long>(packs.size()));
        EXPECT_EQ(ours.At(c.x, c.y), c.ours);
        EXPECT_EQ(theirs[static_cast<std::size_t>(c.y) * kW + c.x], c.ffmpeg);
    }
}

TEST_F(CdgDecodeTest, RefusesWhatItCannotDecode)
{
    const std::string file = WriteCdg("two.cdg", {P::MemoryPreset(1), P::Empty()});
    const std::string odd = dir.Write("odd.cdg", std::string(25, '\0'));
    const std::string out = " --out " + dir.File("out");
    struct Case {
        std::string arguments, message;
    };
    const Case cases[] = {
        {file + " --at 3" + out, "beyond the file's 2 packs"},
        {file + " --at 1,x" + out, "bad --at"},
        {file + " --at 1," + out, "bad --at"},
        {file + " --at 1" + out + " --size 300", "bad --size"},
        {file + " --at 1" + out + " --size 0x216", "bad --size"},
        {odd + " --at 1" + out, "not a whole number of 24-byte packs"},
        {file + out, "give --at"},
        {"--at 1" + out, "give the .cdg file"},
    };
    for (const Case& c : cases) {
        const Outcome run = Decode(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.arguments << ": " << run.out;
    }
    const Outcome run = Decode(file + " --at 2,0" + out);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Picture("out", 0).At(100, 100), 0);
    EXPECT_EQ(Picture("out", 2).At(100, 100), 1);
}

} // namespace
} // namespace vantrel
