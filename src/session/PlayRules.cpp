/*
 * Turns a disc's table of contents into playlist rows and decides when consecutive rows merge into
 * one play. BuildTrackRows gives each row its title, artist and disc identifiers, plus the frame
 * range within which its edges may move. MayJoinPlays and JoinedRun choose the rows that can play
 * as one. TJoinedPlay maps a millisecond position in such a play back to a part, using prefix sums
 * of part lengths in frames.
 */
#include "session/PlayRules.h"

#include "drive/CdAddress.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {

namespace {

// The highest address expressible as minutes, seconds and frames: 4500 frames per minute (60
// seconds of 75 frames) plus 75 per second.
constexpr std::int64_t kLastAddressFrames = 99 * 4500 + 59 * 75 + 74; // 99:59:74

std::int64_t LengthFrames(const TTrackInfo& track)
{
    // A track whose end lies before its start has a length of zero rather than a negative one.
    return std::max<std::int64_t>(AddressToFrames(track.EndAddress) - AddressToFrames(track.StartAddress), 0);
}

std::int64_t FramesToMs(std::int64_t frames)
{
    // Integer division truncates, so a converted part end may fall a few milliseconds short of the
    // exact time.
    return frames * 1000 / kFramesPerSecond;
}

} // namespace

std::vector<TTrackInfo> BuildTrackRows(const std::string& drive, const TCdToc& toc, const TCddbParams& params,
                                       const TDiscTitles& titles, const TRowRules& rules)
{
    std::vector<TTrackInfo> rows;
    const int count = TocTrackCount(toc);
    if (count == 0)
        return rows;
    // Data tracks count as playable only when the rules permit data.
    const auto playable = [&](int i) { return rules.permitData || !toc.tracks[i].dataTrack; };
    // The audio span and how far a track's start and end may move.
    int first = -1, last = -1;
    // Finds the indices of the first and last playable tracks; both stay -1 when no track is
    // playable.
    for (int i = 0; i < count; ++i)
        if (playable(i)) {
            first = first < 0 ? i : first;
            last = i;
        }
    std::int64_t lower = first >= 0 ? AddressToFrames(toc.tracks[first].start) : 0;
    std::int64_t upper = last >= 0 ? AddressToFrames(toc.tracks[last].end) : 0;
    // When track index 0 is the first playable track and data is not permitted, the lower limit
    // may reach back to the lead-in, so that audio before track 1 can be included.
    if (first == 0 && !rules.permitData && lower > kLeadInFrames)
        lower = kLeadInFrames;
    // Hidden-track and manual tables let the edges move over the whole range, from 0 to 99:59:74.
    if (rules.hidden || rules.manual) {
        lower = 0;
        upper = kLastAddressFrames;
    }

    const auto titleOf = [&](int i) {
        // A record's empty title stays empty; only tracks the titles do not reach are named.
        if (static_cast<std::size_t>(i) < titles.trackTitles.size())
            return titles.trackTitles[i];
        return TrackTitle(toc.tracks[i].trackNumber);
    };
    const auto artistOf = [&](int i) {
        // A track without its own artist takes the album artist.
        return static_cast<std::size_t>(i) < titles.trackArtists.size() ? titles.trackArtists[i] : titles.albumArtist;
    };
    const auto makeRow = [&] {
        TTrackInfo row;
        row.CddbIdText = CddbIdText(params.CddbId);
        row.CdPlayerIdText = CdPlayerIdText(params.CdPlayerId);
        row.DriveLetter = drive;
        row.AlbumTitle = titles.albumTitle;
        row.RangeStart = FramesToCdAddress(lower);
        row.RangeEnd = FramesToCdAddress(upper);
        return row;
    };

    // A single row spans the first to the last playable track; with none playable there is no row.
    // Track number 100 lies outside a CD's track numbers.
    if (rules.whole) {
        if (first < 0)
            return rows;
        TTrackInfo row = makeRow();
        row.Title = "Entire Disc";
        row.TrackNumber = 100;
        row.Artist = titles.albumArtist;
        row.StartAddress = toc.tracks[first].start;
        row.EndAddress = toc.tracks[last].end;
        rows.push_back(std::move(row));
        return rows;
    }
    // Hidden audio exists when the first track is playable and its start lies more than hiddenMin
    // frames in. For example, with hiddenMin 150, a start at frame 150 is not hidden audio but a
    // start at frame 151 is.
    const bool hasHiddenAudio = playable(0) && AddressToFrames(toc.tracks[0].start) > rules.hiddenMin;
    if (rules.hidden && rules.hiddenAsTrack0 && hasHiddenAudio) {
        TTrackInfo row = makeRow();
        row.Title = "Hidden Track";
        row.Artist = titles.albumArtist;
        row.TrackNumber = 0;
        row.Session = 1;
        row.PreEmphasis = toc.tracks[0].preEmphasis != 0;
        // The hidden row plays from the lead-in to track 1's start, and its lower limit goes down
        // to address 0.
        row.StartAddress = FramesToCdAddress(kLeadInFrames);
        row.EndAddress = toc.tracks[0].start;
        row.RangeStart = FramesToCdAddress(0);
        rows.push_back(std::move(row));
    }
    for (int i = 0; i < count; ++i) {
        const TCdTrackEntry& entry = toc.tracks[i];
        // Unplayable tracks and tracks shorter than trackMin frames are skipped; with trackMin
        // 150, a 149-frame track gives no row.
        if (!playable(i) || AddressToFrames(entry.end) - AddressToFrames(entry.start) < rules.trackMin)
            continue;
        TTrackInfo row = makeRow();
        row.Title = titleOf(i);
        row.Artist = artistOf(i);
        row.TrackNumber = entry.trackNumber;
        row.Session = entry.session;
        row.StartAddress = entry.start;
        row.EndAddress = entry.end;
        row.PreEmphasis = entry.preEmphasis != 0;
        // The hidden audio before track 1 joins it.
        if (i == 0 && rules.hidden && !rules.hiddenAsTrack0 && AddressToFrames(entry.start) > rules.hiddenMin)
            row.StartAddress = FramesToCdAddress(kLeadInFrames);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool MayJoinPlays(const TJoinConditions& c)
{
    // Every condition must hold: disk writing, list order, digital mode, the disc's own speed, no
    // reverse play and no CD+G written per track.
    return c.diskWriter && c.listOrder && c.mode == pmDigital && c.speed == 0 && !c.reverse && !c.cdgPerTrack;
}

std::vector<int> JoinedRun(int first, const std::function<int(int)>& next,
                           const std::function<const TTrackInfo*(int)>& row)
{
    // The run always holds first, and grows while next names a row whose track follows the last
    // one on the disc.
    std::vector<int> rows{first};
    for (;;) {
        const int following = next(rows.back());
        const TTrackInfo* before = row(rows.back());
        const TTrackInfo* after = following >= 0 ? row(following) : nullptr;
        // The run ends when next gives -1, when either row has no track, or when the tracks do not
        // follow one another on the disc.
        if (!before || !after || !FollowsOnDisc(*before, *after))
            return rows;
        rows.push_back(following);
    }
}

// parts_ is declared before track_, so it is initialised first and JoinTracks sees the moved
// parts.
TJoinedPlay::TJoinedPlay(std::vector<TTrackInfo> parts) : parts_(std::move(parts)), track_(JoinTracks(parts_))
{
    // Each part's start is the running sum of the lengths before it; for example, parts of 300 and
    // 450 frames start at frames 0 and 300.
    std::int64_t at = 0;
    for (const TTrackInfo& part : parts_) {
        startFrames_.push_back(at);
        at += LengthFrames(part);
    }
}

std::size_t TJoinedPlay::PartAt(std::int64_t ms) const
{
    // Returns the first part whose end in milliseconds lies after ms. A position exactly at a
    // part's end therefore belongs to the next part.
    for (std::size_t k = 0; k < parts_.size(); ++k)
        if (FramesToMs(startFrames_[k] + LengthFrames(parts_[k])) > ms)
            return k;
    // A position past the end gives the last part; with no parts, 0.
    return parts_.empty() ? 0 : parts_.size() - 1;
}

std::int64_t TJoinedPlay::PartStartMs(std::size_t part) const
{
    return part < startFrames_.size() ? FramesToMs(startFrames_[part]) : 0;
}

std::int64_t TJoinedPlay::PartLengthMs(std::size_t part) const
{
    return part < parts_.size() ? FramesToMs(LengthFrames(parts_[part])) : 0;
}

} // namespace vantrel
