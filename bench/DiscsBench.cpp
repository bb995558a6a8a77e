// Finding one disc in a generated 100 000-record discs.txt (about 60 MB), from opening
// the file to the filled record, with the wanted record last; against grep -m1 -F for
// the same identifier on the same file, as a process of its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "discinfo/DiscsTxt.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 100000;
constexpr int kTracks = 12;
// Every other record gets the id 0x10000000 + 7i, at most 0x100AAE52 for i = 99 998, so the wanted
// identifier appears only in the last record.
constexpr std::uint32_t kWantedCddb = 0xB00F0C0C;

fs::path Folder()
{
    // The folder is made once per process by the static initializer. create_directories throws if
    // it cannot be made.
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / "vantrel-bench-discs";
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// Builds one record as CRLF lines: the CDDBID line, the player id in hex in brackets, the fields,
// 12 numbered track titles and the frame offsets, ending in a blank line.
std::string Record(std::uint32_t cddb, std::uint32_t cdp, int n)
{
    char header[64];
    std::snprintf(header, sizeof header, "CDDBID:%08X\r\n[%X]\r\n", cddb, cdp);
    std::string r = header;
    r += "artist=Artist number " + std::to_string(n) + "\r\ntitle=An album title of some length " +
         std::to_string(n) + "\r\n";
    r += "numtracks=12\r\ncompilationdisc=no\r\ngenre=Progressive Rock\r\nyear=1999\r\n"
         "comment=Bought second-hand, the sleeve a little worn\r\n";
    for (int t = 0; t < kTracks; ++t)
        r += std::to_string(t) + "=Title of track " + std::to_string(t + 1) + "\r\n";
    r += "frames=150,16000,32000,48000,64000,80000,96000,112000,128000,144000,160000,176000,192000\r\n"
         "order=\r\nCddbTotalLength=2600\r\n\r\n";
    return r;
}

const fs::path& Database()
{
    // The file is rewritten once in every run. The wanted record comes last and is numbered
    // kRecords, so a scan must pass all 99 999 others first.
    static const fs::path file = [] {
        const fs::path path = Folder() / "discs.txt";
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < kRecords - 1; ++i)
            out << Record(0x10000000u + static_cast<std::uint32_t>(i) * 7, 0x100000u + static_cast<std::uint32_t>(i), i);
        out << Record(kWantedCddb, 0xABCDEF, kRecords);
        return path;
    }();
    return file;
}

void OurFind(benchmark::State& state)
{
    vantrel::TCddbParams params;
    params.CddbId = kWantedCddb;
    params.CdPlayerId = 0xABCDEF;
    params.NumTracks = kTracks;
    const std::string file = Database().string();
    for (auto _ : state) {
        vantrel::TCdInfoEx info;
        // A fresh TDiscsTxt each iteration puts opening the file inside the time. A record with
        // other than 12 titles counts as not found.
        if (!vantrel::TDiscsTxt(file).ReadRecord(params, true, info) || info.TrackTitles.size() != kTracks) {
            state.SkipWithError("the record was not found");
            return;
        }
        benchmark::DoNotOptimize(info);
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(Database())) / 1e6;
}

void Grep(benchmark::State& state)
{
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "CDDBID:%08X", kWantedCddb);
    // -m1 stops grep at the first match and -F takes the identifier literally. grep exits nonzero
    // when nothing matches, which ends the benchmark.
    const std::string command = std::string("grep -m1 -F '") + wanted + "' '" + Database().string() + "' >/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("grep failed");
            return;
        }
}

} // namespace

// Both benchmarks use real time, since grep runs as a child process whose CPU time is not this
// process's.
BENCHMARK(OurFind)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(Grep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

BENCHMARK_MAIN();
