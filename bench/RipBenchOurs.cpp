/*
 * Rips an image's tracks through the player component, then checks each WAV file against the disc
 * by decoding every stereo sample into its disc position. WavData finds the samples in a file,
 * CheckRun tests one run of positions for continuity and shift, and CheckRip combines the runs of
 * all files into one result.
 */
#include "RipBenchOurs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "session/Ripper.h"
#include "drive/CdAddress.h"
#include "vdrive/DiscMaker.h"

namespace vantrel::bench {

namespace {

// The samples of a 16-bit stereo WAV file, from its "data" chunk.
std::vector<std::uint8_t> WavData(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Chunks start after the 12-byte RIFF header. Each has a four-letter id and a little-endian
    // size, padded by one byte when odd. An unreadable file or one without a data chunk yields no
    // samples, and a data chunk longer than the file is cut at its end.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | std::uint32_t{bytes[at + 7]} << 24;
        if (std::memcmp(bytes.data() + at, "data", 4) == 0)
            return {bytes.begin() + static_cast<long>(at + 8),
                    bytes.begin() + static_cast<long>(std::min<std::size_t>(bytes.size(), at + 8 + size))};
        at += 8 + size + (size & 1);
    }
    return {};
}

}  // namespace

SampleRun CheckRun(const std::vector<std::int64_t>& positions, std::int64_t expectedFirst)
{
    // Silence (no position) can only stand at the edges: where a read jittered past the
    // start or the end of the disc there is nothing to hear.
    std::size_t first = 0, last = positions.size();
    while (first < last && positions[first] < 0)
        ++first;
    while (last > first && positions[last - 1] < 0)
        --last;
    SampleRun run;
    // An empty or all-silent run counts as not continuous, with shift 0.
    if (first == last)
        return run;
    // Suppose expectedFirst is 88200 and two silent samples come before a first position of 88200.
    // The shift is then 88200 − 88202 = −2, and the run can still be continuous because |−2|
    // covers both silent samples.
    run.shift = positions[first] - (expectedFirst + static_cast<std::int64_t>(first));
    run.continuous = std::abs(run.shift) >= static_cast<std::int64_t>(std::max(first, positions.size() - last));
    for (std::size_t i = first + 1; run.continuous && i < last; ++i)
        run.continuous = positions[i] == positions[i - 1] + 1;
    return run;
}

std::vector<std::string> RipWithPlayer(const std::string& image, const std::string& driveOptions,
                                       const std::string& outFolder)
{
    // Clearing the folder first keeps files from an earlier rip from being taken for this one's.
    std::filesystem::remove_all(outFolder);
    DriveSession session;
    std::string error;
    if (!session.Open(image, driveOptions, error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return {};
    }
    const TKsCdRom* drive = session.FindDrive(session.ImageLetter(), error);
    RipOptions options;
    options.outFolder = outFolder;
    std::vector<RipTrackResult> results;
    if (!drive || !RipTracks(session, *drive, options, results, error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return {};
    }
    std::vector<std::string> files;
    for (const RipTrackResult& r : results) {
        // One failed track makes the whole result empty.
        if (!r.ok)
            return {};
        files.push_back(r.file);
    }
    return files;
}

RipCheck CheckRip(const std::vector<std::string>& files)
{
    RipCheck check;
    check.ripped = !files.empty();
    check.continuous = true;
    constexpr std::int64_t kTrackStart = 150 * 588;  // the generated disc's only track starts at 00:02:00
    for (const std::string& file : files) {
        const std::vector<std::uint8_t> data = WavData(file);
        check.ripped = check.ripped && !data.empty();
        std::vector<std::int64_t> positions(data.size() / 4);
        for (std::size_t i = 0; i < positions.size(); ++i)
            positions[i] = vdrive::CounterPosition(static_cast<std::int16_t>(data[4 * i] | data[4 * i + 1] << 8),
                                                   static_cast<std::int16_t>(data[4 * i + 2] | data[4 * i + 3] << 8));
        const SampleRun run = CheckRun(positions, kTrackStart);
        check.continuous = check.continuous && run.continuous;
        // Only the last file's shift is kept, and every file is measured against the same track
        // start.
        check.shift = run.shift;
    }
    // With no files, or a file without samples, the rip is neither continuous nor exact.
    check.continuous = check.continuous && check.ripped;
    check.exact = check.continuous && check.shift == 0;
    return check;
}

}  // namespace vantrel::bench
