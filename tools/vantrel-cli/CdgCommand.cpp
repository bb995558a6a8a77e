// vantrel-cli cdg: decodes a .cdg file (24-byte packs, as rip --cdg writes them) and saves
// the screen after given numbers of packs as bitmap files, through the decoder's own saving.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "session/CdgFile.h"
#include "Commands.h"
#include "cdg/KsCdgDecoder.h"

namespace vantrel::cli {

namespace {

// Prints under the command's prefix and returns status 1, so callers can return its result
// directly.
int CdgFail(const std::string& message)
{
    std::fprintf(stderr, "vantrel-cli cdg: %s\n", message.c_str());
    return 1;
}

// The whole string must be one decimal number: from_chars has to consume every character, so "12x"
// fails, and an out-of-range value fails through its error code; the empty check also rejects "".
bool ParseCount(const std::string& text, long long& value)
{
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty();
}

// "N[,N...]": pack counts, ascending without repeats. False on anything else.
bool ParsePositions(const std::string& text, std::vector<long long>& positions)
{
    // getline yields an empty item for a leading comma or for ",,", and ParseCount rejects it.
    std::stringstream list(text);
    for (std::string item; std::getline(list, item, ',');) {
        long long n = 0;
        if (!ParseCount(item, n) || n < 0)
            return false;
        positions.push_back(n);
    }
    // The list is sorted and repeats are dropped rather than refused, so "30,10,30" becomes 10,30;
    // Cdg relies on this order to feed the decoder forwards only.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // getline yields no empty last item after a trailing comma, so that case is checked here;
    // empty text gives no positions and fails before text.back() is reached.
    return !positions.empty() && text.back() != ',';
}

// "WxH", both from 1 to 10000.
bool ParseSize(const std::string& text, int& width, int& height)
{
    // Only the first 'x' splits the text, so in "3x4x5" the height part "4x5" fails ParseCount.
    const std::size_t x = text.find('x');
    long long w = 0, h = 0;
    if (x == std::string::npos || !ParseCount(text.substr(0, x), w) || !ParseCount(text.substr(x + 1), h))
        return false;
    if (w < 1 || h < 1 || w > 10000 || h > 10000)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

} // namespace

int Cdg(const Arguments& a)
{
    std::string error;
    if (a.Has("--help")) {
        std::puts("usage: vantrel-cli cdg FILE.cdg --at PACK[,PACK...] --out DIR [--size WxH]\n"
                  "decodes the CD+G packs of FILE.cdg and saves the screen after each given number of\n"
                  "packs as DIR/PACK.bmp, a 4-bit bitmap of 300 x 216 (or stretched to WxH)");
        return 0;
    }
    if (!a.Only({"--at", "--out", "--size"}, error))
        return CdgFail(error);
    // words[0] is the .cdg file; if there are extra words, the first of them is named in the
    // message.
    if (a.words.size() != 1)
        return CdgFail(a.words.empty() ? "give the .cdg file" : "unexpected argument " + a.words[1]);
    if (!a.Has("--at") || !a.Has("--out"))
        return CdgFail("give --at PACK[,PACK...] and --out DIR");
    std::vector<long long> positions;
    if (!ParsePositions(a.Get("--at"), positions))
        return CdgFail("bad --at " + a.Get("--at") + " (pack counts: N[,N...])");
    int width = 0, height = 0;
    const bool scaled = a.Has("--size");
    if (scaled && !ParseSize(a.Get("--size"), width, height))
        return CdgFail("bad --size " + a.Get("--size") + " (WxH, 1 to 10000 each)");

    std::ifstream in(a.words[0], std::ios::binary);
    // If the file did not open, the stream is left failed without eof, and the check below reports
    // it; reaching the end of the file is not an error.
    const std::vector<std::uint8_t> packs(std::istreambuf_iterator<char>(in), {});
    if (!in.eof() && !in)
        return CdgFail("cannot read " + a.words[0]);
    // A file of 4800 bytes holds 200 packs; any remainder is refused on the next line.
    const auto count = static_cast<long long>(packs.size() / kCdgPackBytes);
    if (packs.size() % kCdgPackBytes != 0)
        return CdgFail(a.words[0] + " is not a .cdg file: its size is not a whole number of 24-byte packs");
    // positions is sorted, so back() is the largest; a position equal to count is allowed and
    // shows the screen after the last pack.
    if (positions.back() > count)
        return CdgFail("--at " + std::to_string(positions.back()) + " lies beyond the file's " +
                       std::to_string(count) + " packs");
    std::error_code made;
    // create_directories sets no error when the folder already exists, so only a real failure
    // reaches the check below.
    std::filesystem::create_directories(a.Get("--out"), made);
    if (made)
        return CdgFail("cannot make " + a.Get("--out") + ": " + made.message());

    TKsCdgDecoder decoder;
    // The decoder must be attached before anything is decoded; a failure here is reported as lack
    // of memory.
    if (!decoder.Attach(nullptr))
        return CdgFail("out of memory");
    // done counts the packs already decoded, and each pass feeds only the packs since the previous
    // position, so the screen carries over. For --at 100,300, 100 packs are fed, then 200 more
    // starting at byte 2400.
    long long done = 0;
    for (const long long at : positions) {
        decoder.Decode(packs.data() + done * kCdgPackBytes, static_cast<std::size_t>(at - done));
        done = at;
        std::ostringstream bitmap;
        // The bitmap is built in memory first, so a failed save leaves no partial file behind.
        if (!(scaled ? decoder.SaveBitmapScaled(width, height, bitmap) : decoder.SaveBitmap(bitmap)))
            return CdgFail("cannot make the bitmap after pack " + std::to_string(at));
        const std::string bytes = std::move(bitmap).str();
        // Each picture is named after its pack count, e.g. DIR/300.bmp for --at 300.
        const std::string file = (std::filesystem::path(a.Get("--out")) / (std::to_string(at) + ".bmp")).string();
        if (!WriteFileReplacing(file, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), error))
            return CdgFail(error);
    }
    std::printf("%zu pictures of %lld packs in %s\n", positions.size(), count, a.Get("--out").c_str());
    return 0;
}

} // namespace vantrel::cli
