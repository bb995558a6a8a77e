/*
 * Implements the disc record's reset and lookup helpers, and two text tests used for compilations.
 * Entry backs the per-track getters, so a list a source never filled reads as empty strings.
 * IsVariousArtists decides whether an album artist marks a compilation. SplitCompilationTitle
 * turns one compilation track title into an artist and a title.
 */
#include "discinfo/CdInfoEx.h"

#include <array>

#include "support/TextUtils.h"

namespace vantrel {

// Assigning a default-constructed value resets every field to its initializer; CddbCategory then
// ends as 0 rather than its default -1.
void TCdInfoEx::Clear()
{
    *this = TCdInfoEx();
    CddbCategory = 0;
}

void TCdInfoEx::ClearTracks()
{
    TrackTitles.clear();
    TrackComments.clear();
    TrackGenres.clear();
    TrackYears.clear();
}

// A negative index, or one at or past the list's end, gives an empty string instead of failing.
std::string TCdInfoEx::Entry(const std::vector<std::string>& list, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)]
                                                                        : std::string();
}

namespace {

// "Various", "Various artist", "Various artists" in full-width letters (ASCII blank).
constexpr std::array<std::string_view, 6> kFullWidthVarious = {
    // Shift_JIS
    "\x82\x75\x82\x81\x82\x92\x82\x89\x82\x8F\x82\x95\x82\x93",
    "\x82\x75\x82\x81\x82\x92\x82\x89\x82\x8F\x82\x95\x82\x93 \x82\x81\x82\x92\x82\x94\x82\x89\x82\x93\x82\x94",
    "\x82\x75\x82\x81\x82\x92\x82\x89\x82\x8F\x82\x95\x82\x93 "
    "\x82\x81\x82\x92\x82\x94\x82\x89\x82\x93\x82\x94\x82\x93",
    // UTF-8
    "\xEF\xBC\xB6\xEF\xBD\x81\xEF\xBD\x92\xEF\xBD\x89\xEF\xBD\x8F\xEF\xBD\x95\xEF\xBD\x93",
    "\xEF\xBC\xB6\xEF\xBD\x81\xEF\xBD\x92\xEF\xBD\x89\xEF\xBD\x8F\xEF\xBD\x95\xEF\xBD\x93 "
    "\xEF\xBD\x81\xEF\xBD\x92\xEF\xBD\x94\xEF\xBD\x89\xEF\xBD\x93\xEF\xBD\x94",
    "\xEF\xBC\xB6\xEF\xBD\x81\xEF\xBD\x92\xEF\xBD\x89\xEF\xBD\x8F\xEF\xBD\x95\xEF\xBD\x93 "
    "\xEF\xBD\x81\xEF\xBD\x92\xEF\xBD\x94\xEF\xBD\x89\xEF\xBD\x93\xEF\xBD\x94\xEF\xBD\x93",
};
constexpr std::array<std::string_view, 3> kAsciiVarious = {"various", "various artist", "various artists"};

} // namespace

// The ASCII spellings match in any case because the artist is lowered first; the full-width
// spellings are compared byte for byte, unlowered.
bool IsVariousArtists(std::string_view artist)
{
    const std::string lowered = LowerAscii(artist);
    for (std::string_view word : kAsciiVarious)
        if (lowered == word)
            return true;
    for (std::string_view word : kFullWidthVarious)
        if (artist == word)
            return true;
    return false;
}

// The separators are tried in this order, so "A - B / C" gives artist "A - B" and title "C", and
// "/ A / B" gives artist "/ A" and title "B".
TArtistTitle SplitCompilationTitle(std::string_view text)
{
    const auto splitAt = [&](std::size_t at, std::size_t width) {
        return TArtistTitle{std::string(text.substr(0, at)), std::string(text.substr(at + width))};
    };
    if (const std::size_t at = text.find(" / "); at != std::string_view::npos)
        return splitAt(at, 3);
    if (text.substr(0, 2) == "/ ")
        return splitAt(0, 2);
    if (const std::size_t at = text.find(" - "); at != std::string_view::npos)
        return splitAt(at, 3);
    return {std::string(), std::string(text)};
}

} // namespace vantrel
