/*
 * Builds default track names and maintains the track length cache. UpdateLength derives the frame
 * count, its minute, second and frame parts, and both texts in one pass; each Get call recomputes
 * them only after Invalidate or CopyFrom has cleared LengthValid.
 */
#include "drive/TrackInfo.h"

#include <cstdio>

namespace vantrel {

std::string TrackTitle(int number)
{
    char title[16];
    // %.2d pads to two digits: 5 gives "Track 05" and 100 gives "Track 100".
    std::snprintf(title, sizeof title, "Track %.2d", number);
    return title;
}

std::string TitleOrNumber(const TTrackInfo& track)
{
    return track.Title.empty() ? TrackTitle(track.TrackNumber) : track.Title;
}

void TTrackInfo::UpdateLength()
{
    if (LengthValid)
        return;
    // The difference is taken in 64 bits so that an end before the start goes negative instead of
    // wrapping. With 75 frames a second, 13800 frames give "03:04:00" and "03:04".
    const std::int64_t frames = AddressToFrames(EndAddress) - AddressToFrames(StartAddress);
    LengthFrames = frames > 0 ? static_cast<std::uint32_t>(frames) : 0;
    LengthMin = LengthFrames / kFramesPerMinute;
    LengthSec = LengthFrames / kFramesPerSecond % 60;
    LengthFrm = LengthFrames % kFramesPerSecond;

    char text[40];
    std::snprintf(text, sizeof text, "%.2u:%.2u:%.2u", LengthMin, LengthSec, LengthFrm);
    LengthMsfText = text;
    std::snprintf(text, sizeof text, "%.2u:%.2u", LengthMin, LengthSec);
    LengthText = text;
    LengthValid = true;
}

std::uint32_t TTrackInfo::GetLength()
{
    UpdateLength();
    return LengthFrames;
}

const std::string& TTrackInfo::GetLengthText()
{
    UpdateLength();
    return LengthText;
}

const std::string& TTrackInfo::GetLengthMsfText()
{
    UpdateLength();
    return LengthMsfText;
}

void TTrackInfo::CopyFrom(const TTrackInfo& other)
{
    CddbIdText = other.CddbIdText;
    CdPlayerIdText = other.CdPlayerIdText;
    AlbumTitle = other.AlbumTitle;
    Artist = other.Artist;
    Title = other.Title;
    DriveLetter = other.DriveLetter;
    TrackNumber = other.TrackNumber;
    Session = other.Session;
    StartAddress = other.StartAddress;
    EndAddress = other.EndAddress;
    RangeStart = other.RangeStart;
    RangeEnd = other.RangeEnd;
    PreEmphasis = other.PreEmphasis;
    Played = other.Played;
    // The cache fields are not copied; clearing the flag makes the next Get recompute from the
    // copied addresses.
    LengthValid = false;
}

} // namespace vantrel
