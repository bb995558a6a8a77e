// The MusicBrainz disc identifier of a table of contents, and the address at which a user
// attaches the disc to a release on MusicBrainz. Computed here from the table alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drive/CdToc.h"

namespace vantrel {

// What the identifier is made of: the first and last audio track's numbers, the lead-out
// and each track's start, as frame numbers counted from 00:00:00 (the first track usually
// at 150). On a disc whose last track is data (an enhanced CD, its data in a second
// session) the tracks end before it, and the lead-out lies 11400 frames before its start:
// the gap of a session's lead-out and lead-in.
struct TMusicBrainzToc {
    int first = 0, last = 0;
    std::int64_t leadOut = 0;
    std::vector<std::int64_t> starts; // of tracks first..last
};

// Empty (no tracks) for a table without tracks.
TMusicBrainzToc MusicBrainzTocOf(const TCdToc& toc);
// 28 characters: the SHA-1 of the table in MusicBrainz's text form, in base64 with '.', '_'
// and '-' for '+', '/' and '='. "" for a table without tracks.
std::string MusicBrainzDiscId(const TCdToc& toc);
// https://musicbrainz.org/cdtoc/attach?id=ID&tracks=LAST&toc=FIRST+LAST+LEADOUT+START... (as
// libdiscid gives it, the tracks the last track's number);
// "" for a table without tracks.
std::string MusicBrainzSubmitUrl(const TCdToc& toc);

} // namespace vantrel
