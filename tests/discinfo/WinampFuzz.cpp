// Fuzz entry for the in_cdda.cdb reader: any bytes, looked up for a fixed disc and for
// the disc each index entry names, give a record or "not found", never a crash or a read
// outside the bytes (the sanitizers watch that).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "discinfo/WinampCddb.h"

int WinampFuzzOne(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    vantrel::TCddbParams params;
    params.CddbId = 0x0A0B0C03;
    params.TotalSeconds = 2400;
    vantrel::TCdInfoEx info;
    vantrel::TWinampCddb::LookUpDisc(file, params, info);
    // The last 64 12-byte steps of the file, each read as an index entry's identifier and length.
    const auto le32 = [data](std::size_t at) {
        return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16) |
               static_cast<std::uint32_t>(data[at + 3]) << 24;
    };
    for (std::size_t back = 12; back <= size && back <= 12 * 64; back += 12) {
        params.CddbId = le32(size - back);
        params.TotalSeconds = le32(size - back + 4);
        if (vantrel::TWinampCddb::LookUpDisc(file, params, info) &&
            (info.NumTracks < 0 || info.TrackTitles.size() != static_cast<std::size_t>(info.NumTracks)))
            __builtin_trap();
    }
    return 0;
}

#ifdef VANTREL_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return WinampFuzzOne(data, size);
}
#endif
