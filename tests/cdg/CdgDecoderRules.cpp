#include "CdgDecoderRules.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "cdg/KsCdgDecoder.h"

namespace vantrel::testing {

namespace {

constexpr std::size_t kPack = 24;
// What one input may cost: the packs of 8 sectors, the drawing of a pack at a time over
// the first sector, a stretched canvas up to about the native size.
constexpr std::size_t kMaxPacks = 32, kEagerPacks = 4;

// Decodes the packs in the calls given by the split points, drawing as the options say.
void DecodeInCalls(TKsCdgDecoder& decoder, const std::uint8_t* packs, std::size_t n, std::size_t split,
                   bool scaled, int width, int height)
{
    for (const auto& [from, to] : {std::pair{std::size_t{0}, split}, std::pair{split, n}}) {
        if (scaled)
            decoder.DecodeScaled(packs + from * kPack, to - from, width, height);
        else
            decoder.Decode(packs + from * kPack, to - from);
    }
}

} // namespace

std::string BrokenCdgDecoderRule(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return "";
    const std::uint8_t options = data[0];
    const std::uint8_t* packs = data + 1;
    const std::size_t n = std::min((size - 1) / kPack, kMaxPacks);
    const bool scaled = options & 1;
    const int width = 1 + (options >> 3) * 11, height = 1 + (options >> 3) * 7;

    // The canvases and decoders live from one input to the next, the decoders reset: made
    // anew, each would cost a fresh mapping of its pixels, more than the decoding itself.
    // A canvas is made anew (black) only when its size changes. Otherwise the last input
    // left the eager and the batched canvas alike (or it would have stopped the run), and
    // what the first canvas shows is never read.
    static TCdgRgbCanvas canvas(0, 0), eager(0, 0), batched(0, 0);
    static TKsCdgDecoder whole, split, onePerCall, all;
    static const bool attached =
        whole.Attach(&canvas) && split.Attach(nullptr) && onePerCall.Attach(&eager) && all.Attach(&batched);
    if (!attached)
        return "Attach failed";
    if (const int w = scaled ? width : 300, h = scaled ? height : 216; canvas.Width() != w || canvas.Height() != h)
        for (TCdgRgbCanvas* c : {&canvas, &eager, &batched})
            c->Resize(w, h);
    // The log is the input's own: what stays allocated after an input makes libFuzzer run it
    // again to look for a leak.
    std::vector<std::string> log;
    whole.SetLog(options & 4 ? &log : nullptr);
    const struct TForgetLog {
        TKsCdgDecoder& decoder;
        ~TForgetLog() { decoder.SetLog(nullptr); }
    } forgetLog{whole};
    for (TKsCdgDecoder* d : {&whole, &split, &onePerCall, &all}) {
        d->Reset();
        d->SetEasyScroll(options & 2);
    }
    DecodeInCalls(whole, packs, n, n, scaled, width, height);
    DecodeInCalls(split, packs, n, n / 2, scaled, width, height);
    if (options & 4) // a redraw copies the whole picture again: for half of the inputs
        whole.Redraw();

    if (whole.HorizontalOffset() > 5 || whole.VerticalOffset() > 11)
        return "an offset out of range";
    if (whole.BorderColour() > 15)
        return "a border colour of more than 15";
    const auto bitmap = whole.Bitmap(), other = split.Bitmap();
    // Eight indexes at a time: a high nibble set anywhere is an index of more than 15.
    std::uint64_t highBits = 0;
    for (std::size_t at = 0; at + 8 <= bitmap.size(); at += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, bitmap.data() + at, 8);
        highBits |= eight;
    }
    for (std::size_t at = bitmap.size() / 8 * 8; at < bitmap.size(); ++at)
        highBits |= bitmap[at];
    if (highBits & 0xF0F0F0F0F0F0F0F0ull)
        return "a bitmap index of more than 15";
    if (bitmap.size() != other.size() || !std::equal(bitmap.begin(), bitmap.end(), other.begin()))
        return "the picture depends on how the packs were split into calls";
    if (whole.Palette() != split.Palette() || whole.HorizontalOffset() != split.HorizontalOffset() ||
        whole.VerticalOffset() != split.VerticalOffset() || whole.BorderColour() != split.BorderColour())
        return "the state depends on how the packs were split into calls";
    for (const TCdgPaletteEntry& e : whole.Palette())
        if (e.red % 16 || e.green % 16 || e.blue % 16 || e.flags != 1)
            return "a colour that no 4-bit component gives";

    // Drawing within a call may wait for its end, but the canvas must come out as when each
    // pack is drawn at once (a call per pack). Easy scroll draws once per call by design, so
    // only without it.
    if (!(options & 2)) {
        const std::size_t eagerPacks = std::min(n, kEagerPacks);
        for (std::size_t i = 0; i < eagerPacks; ++i)
            DecodeInCalls(onePerCall, packs + i * kPack, 1, 1, scaled, width, height);
        DecodeInCalls(all, packs, eagerPacks, eagerPacks, scaled, width, height);
        if (!std::equal(eager.Pixels(), eager.Pixels() + std::size_t(eager.Width()) * eager.Height(), batched.Pixels()))
            return "the canvas depends on whether a call's drawing waits for its end";
    }

    // The bitmap files for a sixteenth of the inputs (log kept, bits 3 to 5 set): enough to
    // find a file cut short, without writing two pictures for every input.
    if ((options & 0x3C) != 0x3C)
        return "";
    std::ostringstream native, stretched;
    if (!whole.SaveBitmap(native) || native.str().size() != 118 + 152 * 216)
        return "the native bitmap file is not whole";
    if (!whole.SaveBitmapScaled(width, height, stretched) ||
        stretched.str().size() != 118 + (static_cast<std::size_t>(width) * 4 + 31) / 32 * 4 * height)
        return "the stretched bitmap file is not whole";
    return "";
}

} // namespace vantrel::testing
