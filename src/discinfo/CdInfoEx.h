// The one record of what is known about an audio disc besides its table of contents:
// album and track texts and the extra texts other disc databases keep. Every disc source
// fills one, every database writer reads one. Texts are bytes in the code page of their
// source and are never converted. A plain value; not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct TCdInfoEx {
    std::string CddbId;     // 8 upper-case hex digits, as the record was found under
    std::string CdPlayerId; // upper-case hex without leading zeros
    std::string Artist, Title;
    std::int32_t NumTracks = 0;
    bool Compilation = false; // track titles hold artist " / " title
    std::string Genre, Year, Comment;
    // Entry i belongs to track i+1. A source fills the lists it knows one entry per
    // track; the others stay empty, so read them through the getters.
    std::vector<std::string> TrackTitles, TrackComments, TrackGenres, TrackYears;
    std::string Frames, Order;
    std::int32_t CddbCategory = -1; // read, never written
    std::string CddbExtD;
    std::int32_t CddbTotalLength = 0;
    std::string WinampCddb2Str, WinampText1, WinampText2;
    std::vector<std::string> ExtraLines; // key=value lines of a record no field took, in file order

    void Clear();
    void ClearTracks(); // the four per-track lists, not ExtraLines

    std::string GetTrackTitle(int index) const { return Entry(TrackTitles, index); }
    std::string GetTrackComment(int index) const { return Entry(TrackComments, index); }
    std::string GetTrackGenre(int index) const { return Entry(TrackGenres, index); }
    std::string GetTrackYear(int index) const { return Entry(TrackYears, index); }

private:
    static std::string Entry(const std::vector<std::string>& list, int index);
};

// Whether an album artist names a compilation: "various", "various artist(s)" in any
// ASCII case, or the full-width spellings in Shift_JIS or UTF-8. Whole text only.
bool IsVariousArtists(std::string_view artist);

// The artist and title of a compilation's track title: split at the first " / ", else
// after a leading "/ ", else at the first " - "; else no artist. Nothing is trimmed.
struct TArtistTitle {
    std::string artist, title;
};
TArtistTitle SplitCompilationTitle(std::string_view text);

} // namespace vantrel
