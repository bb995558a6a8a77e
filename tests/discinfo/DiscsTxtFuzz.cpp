// Fuzz entry for the discs.txt reader and writer: any bytes must read without a crash,
// and a record written into them must be read back with the texts it was written with.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "discinfo/DiscsTxt.h"

int DiscsTxtFuzzOne(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vantrel::TCddbParams params;
    params.CddbId = 0x0A0B0C03;
    params.CdPlayerId = 0x1A2B3C;
    params.NumTracks = 2;
    for (const bool exact : {true, false}) {
        vantrel::TDiscsTxt db(vantrel::TDiscsTxt::Text{text});
        vantrel::TCdInfoEx info;
        db.ReadRecord(params, exact, info);
        if (info.NumTracks < 0 || info.NumTracks > 99)
            __builtin_trap();
        vantrel::TCdInfoEx written;
        written.Artist = "Fuzz Artist";
        written.Title = "Fuzz Title";
        written.NumTracks = 2;
        written.TrackTitles = {"One", "Two"};
        if (!db.WriteRecord(params, exact, written))
            __builtin_trap();
        vantrel::TDiscsTxt again(vantrel::TDiscsTxt::Text{db.SavedText()});
        vantrel::TCdInfoEx read;
        if (!again.ReadRecord(params, exact, read) || read.Artist != written.Artist ||
            read.TrackTitles != written.TrackTitles)
            __builtin_trap();
    }
    return 0;
}

#ifdef VANTREL_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return DiscsTxtFuzzOne(data, size);
}
#endif
