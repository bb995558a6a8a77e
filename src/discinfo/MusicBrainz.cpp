#include "discinfo/MusicBrainz.h"

#include <algorithm>
#include <cstdio>

#include "support/Sha1.h"

namespace vantrel {

namespace {

// The frames between a session's lead-out and the next session's first track.
constexpr std::int64_t kSessionGapFrames = 11400;

std::string Hex(const char* format, std::int64_t value)
{
    char text[20];
    std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(value));
    return text;
}

// Base64 with the three characters MusicBrainz puts in the place of '+', '/' and '='.
std::string Base64(const TSha1Digest& digest)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
    std::string out;
    for (std::size_t at = 0; at < digest.size(); at += 3) {
        const std::size_t n = std::min<std::size_t>(3, digest.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i)
            group = group << 8 | (i < n ? digest[at + i] : 0u);
        for (std::size_t i = 0; i < 4; ++i)
            out.push_back(i <= n ? kAlphabet[group >> (18 - 6 * i) & 0x3F] : '-');
    }
    return out;
}

// The identifier of the table in MusicBrainz's form; "" without tracks.
std::string IdOf(const TMusicBrainzToc& mb)
{
    if (mb.starts.empty())
        return "";
    // The first and last track in two hex digits, then 100 offsets in eight: the lead-out,
    // then tracks 1 to 99, 0 for a track the disc does not have.
    std::string text = Hex("%02llX", mb.first) + Hex("%02llX", mb.last) + Hex("%08llX", mb.leadOut);
    for (int track = 1; track <= 99; ++track) {
        const int i = track - mb.first;
        text += Hex("%08llX",
                    i >= 0 && i < static_cast<int>(mb.starts.size()) ? mb.starts[static_cast<std::size_t>(i)] : 0);
    }
    return Base64(Sha1(text));
}

} // namespace

TMusicBrainzToc MusicBrainzTocOf(const TCdToc& toc)
{
    TMusicBrainzToc mb;
    int n = TocTrackCount(toc);
    if (n == 0)
        return mb;
    mb.leadOut = AddressToFrames(toc.leadOut);
    if (n > 1 && toc.tracks[n - 1].dataTrack) {
        mb.leadOut = AddressToFrames(toc.tracks[n - 1].start) - kSessionGapFrames;
        --n;
    }
    mb.first = toc.tracks[0].trackNumber ? toc.tracks[0].trackNumber : 1;
    mb.last = mb.first + n - 1;
    for (int i = 0; i < n; ++i)
        mb.starts.push_back(AddressToFrames(toc.tracks[i].start));
    return mb;
}

std::string MusicBrainzDiscId(const TCdToc& toc)
{
    return IdOf(MusicBrainzTocOf(toc));
}

std::string MusicBrainzSubmitUrl(const TCdToc& toc)
{
    const TMusicBrainzToc mb = MusicBrainzTocOf(toc);
    if (mb.starts.empty())
        return "";
    std::string url = "https://musicbrainz.org/cdtoc/attach?id=" + IdOf(mb) + "&tracks=" + std::to_string(mb.last) +
                      "&toc=" + std::to_string(mb.first) + "+" + std::to_string(mb.last) + "+" +
                      std::to_string(mb.leadOut);
    for (const std::int64_t start : mb.starts)
        url += "+" + std::to_string(start);
    return url;
}

} // namespace vantrel
