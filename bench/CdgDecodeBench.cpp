// Decoding a 60-minute .cdg file (1 080 000 packs) to its final screen: our decoder, drawing
// onto a native-size RGB canvas as the window would, fed a second of packs (300) per call,
// against FFmpeg's cdgraphics decoder (`ffmpeg -i FILE.cdg -f null -`) on the same file.
// The file is made once and kept: karaoke-like graphics with every other pack empty, each
// 128 packs loading both colour tables, clearing the screen, setting the border, drawing 56
// tiles (a third by XOR) and scrolling twice.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cdg/KsCdgDecoder.h"
#include "vdrive/codec/CdgPack.h"

namespace {

namespace fs = std::filesystem;
namespace P = vantrel::vdrive::CdgPacks;
using vantrel::vdrive::CdgColour;
using vantrel::vdrive::CdgHScroll;
using vantrel::vdrive::CdgPack;
using vantrel::vdrive::CdgVScroll;

// kPacks is an hour at 300 packs a second: 60 × 60 × 300 = 1 080 000 packs of 24 bytes. It divides
// evenly by kPacksPerCall, so the decode loop makes exactly 3 600 full calls.
constexpr std::size_t kPacks = 60 * 60 * 300, kPackBytes = 24, kPacksPerCall = 300;

// Builds the k-th non-empty pack from its place in a 64-step cycle. Steps 0 to 3 set the colour
// tables, screen and border, steps 60 to 63 scroll, set transparency and pad, and steps 4 to 59
// each draw one tile.
CdgPack Instruction(std::size_t k)
{
    static const std::array<CdgColour, 8> low{{{0, 0, 0}, {15, 0, 0}, {0, 15, 0}, {0, 0, 15},
                                               {15, 15, 0}, {0, 15, 15}, {15, 0, 15}, {15, 15, 15}}};
    static const std::array<CdgColour, 8> high{{{7, 7, 7}, {8, 0, 0}, {0, 8, 0}, {0, 0, 8}}};
    const std::size_t step = k % 64;
    switch (step) {
    case 0: return P::LoadClutLow(low);
    case 1: return P::LoadClutHigh(high);
    // The clear colour moves on by one each cycle and repeats every 16 cycles, so successive
    // screens differ.
    case 2: return P::MemoryPreset(static_cast<std::uint8_t>(k / 64 % 16));
    case 3: return P::BorderPreset(2);
    case 60: return P::ScrollPreset(4, CdgHScroll::Left, 2, CdgVScroll::None, 0);
    case 61: return P::ScrollCopy(CdgHScroll::None, 0, CdgVScroll::Up, 3);
    case 62: return P::DefineTransparent(0);
    case 63: return P::Empty();
    default: break;
    }
    P::TileRows rows{};
    for (std::size_t r = 0; r < rows.size(); ++r)
        rows[r] = static_cast<std::uint8_t>((step + r) & 0x3F);
    const auto row = static_cast<std::uint8_t>(1 + step % 16);
    // Row runs 1 to 16 and column 1 to 48. For k = 5, step 5 gives row 6 and column 1 + 35 % 48 =
    // 36, and each later cycle moves the column on by one through k / 64.
    const auto column = static_cast<std::uint8_t>(1 + (step * 7 + k / 64) % 48);
    // Steps divisible by 3 (6, 9, … 57) draw by XOR, which is 18 of the 56 tiles.
    return step % 3 == 0 ? P::TileBlockXor(3, 12, row, column, rows)
                         : P::TileBlock(1, static_cast<std::uint8_t>(step % 16), row, column, rows);
}

fs::path File()
{
    const fs::path file = fs::temp_directory_path() / "vantrel-cdg-decode-bench" / "hour.cdg";
    std::error_code error;
    // With an error code, file_size reports an impossible size for a missing file, so an absent or
    // short file is rebuilt and a complete one is reused.
    if (fs::file_size(file, error) == kPacks * kPackBytes)
        return file;
    fs::create_directories(file.parent_path(), error);
    std::vector<char> bytes;
    bytes.reserve(kPacks * kPackBytes);
    for (std::size_t p = 0; p < kPacks; ++p) {
        // Instruction packs sit at even places with empty packs between them, so instruction k
        // lands at pack 2k.
        const CdgPack pack = p % 2 == 0 ? Instruction(p / 2) : P::Empty();
        bytes.insert(bytes.end(), pack.begin(), pack.end());
    }
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

void OurDecode(benchmark::State& state)
{
    const fs::path file = File();
    std::uint64_t check = 0;
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> packs(kPacks * kPackBytes);
        if (!in.read(reinterpret_cast<char*>(packs.data()), static_cast<std::streamsize>(packs.size()))) {
            state.SkipWithError("cannot read the .cdg file");
            return;
        }
        vantrel::TCdgRgbCanvas canvas(300, 216);
        vantrel::TKsCdgDecoder decoder;
        decoder.Attach(&canvas);
        for (std::size_t at = 0; at < kPacks; at += kPacksPerCall)
            decoder.Decode(packs.data() + at * kPackBytes, kPacksPerCall);
        // Folding one pixel and one screen index into check, which is then passed to
        // DoNotOptimize, keeps the decoding from being optimized away.
        check += canvas.Pixel(150, 100) + decoder.ScreenIndex(150, 100);
    }
    benchmark::DoNotOptimize(check);
    state.counters["packs"] = static_cast<double>(kPacks);
}

void Ffmpeg(benchmark::State& state)
{
    const std::string command = "ffmpeg -v error -nostdin -i '" + File().string() + "' -f null -";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    state.counters["packs"] = static_cast<double>(kPacks);
}

} // namespace

// Real time is used because FFmpeg works in a child process whose CPU time this process does not
// count.
BENCHMARK(OurDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Ffmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
