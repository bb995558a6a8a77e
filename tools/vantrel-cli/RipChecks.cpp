/*
 * Computes one track's checksums over 16-bit stereo PCM and moves such samples in and out of WAV
 * files. The CRC32 uses eight tables, built once, to take eight bytes a step, then handles the
 * leftover bytes singly. The AccurateRip sums weigh each little-endian 4-byte sample by its
 * 1-based place. ReadWavData walks the RIFF chunks to "data", and WriteWav hands the samples to
 * TDiskOut.
 */
#include "RipChecks.h"

#include <array>
#include <cstring>
#include <fstream>
#include <algorithm>

#include "output/DiskOut.h"

namespace vantrel::cli {

namespace {

// One stereo sample is two channels of two bytes; 588 samples fill one 2352-byte CD sector, so
// kSkippedSamples is five sectors, 2940 samples.
constexpr std::size_t kSampleBytes = 4;
constexpr std::uint64_t kSkippedSamples = 5 * 588;

std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Eight tables, so that the CRC takes eight bytes a step.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

const CrcTables& CrcTable()
{
    static const CrcTables tables = [] {
        CrcTables t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (std::size_t k = 1; k < 8; ++k)
            for (std::uint32_t i = 0; i < 256; ++i)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    return tables;
}

}  // namespace

TrackChecksums ComputeChecksums(const std::uint8_t* pcm, std::size_t bytes, bool firstTrack, bool lastTrack)
{
    TrackChecksums sums;
    const CrcTables& t = CrcTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        const std::uint32_t low = crc ^ Le32(pcm + i), high = Le32(pcm + i + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; i < bytes; ++i)
        crc = t[0][(crc ^ pcm[i]) & 0xFF] ^ (crc >> 8);
    sums.crc32 = crc ^ 0xFFFFFFFFu;

    const std::uint64_t samples = bytes / kSampleBytes;
    // A first track starts at place 2940, skipping places 1 to 2939. A last track stops 2940
    // places before its end and sums nothing when it has 2940 samples or fewer. E.g. 10000 samples
    // on a one-track disc sum places 2940 to 7060.
    const std::uint64_t from = firstTrack ? kSkippedSamples : 1;                        // 1-based places
    const std::uint64_t to = lastTrack ? (samples > kSkippedSamples ? samples - kSkippedSamples : 0) : samples;
    for (std::uint64_t place = from; place <= to; ++place) {
        const std::uint64_t product = std::uint64_t{Le32(pcm + (place - 1) * kSampleBytes)} * place;
        sums.accurateRipV1 += static_cast<std::uint32_t>(product);
        sums.accurateRipV2 += static_cast<std::uint32_t>(product) + static_cast<std::uint32_t>(product >> 32);
    }
    return sums;
}

std::vector<std::uint8_t> ReadWavData(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return {};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return {};
    // Each chunk is an 8-byte header (4-byte id, little-endian size) and a body padded to even
    // length: a 16-byte "fmt " chunk at 12 puts the next header at 36.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = Le32(bytes.data() + at + 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // The size is clipped to the file's end, so a truncated file yields the samples it
            // holds; a zero-size data chunk also yields empty.
            const std::size_t end = std::min<std::size_t>(bytes.size(), at + 8 + std::size_t{size});
            bytes.resize(end);
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(at + 8));
            return bytes;
        }
        at += 8 + std::size_t{size} + (size & 1);
    }
    return {};
}

bool WriteWav(const std::string& path, const std::uint8_t* pcm, std::size_t bytes, std::string& error)
{
    TDiskOut out;  // 16-bit stereo PCM at 44100 Hz
    if (!out.SetDevice(path) || !out.Open()) {
        error = "cannot write " + path + (out.GetLastError().empty() ? "" : ": " + out.GetLastError());
        return false;
    }
    const bool written = bytes == 0 || out.Write(pcm, bytes);
    if (!out.Close() || !written) {
        error = "cannot write " + path + (out.GetLastError().empty() ? "" : ": " + out.GetLastError());
        return false;
    }
    return true;
}

}  // namespace vantrel::cli
