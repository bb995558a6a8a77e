/*
 * Tests the track length that TTrackInfo derives from its start and end addresses and caches
 * together with two texts. It covers the frame count and its minute/second/frame split, the cache
 * that any one getter fills, Invalidate, and CopyFrom, which takes identity and positions but not
 * the cached length.
 */
#include "drive/TrackInfo.h"

#include "common/CdAddresses.h"
#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::Msf;

// Builds a track with only the two addresses set, so its length is computed from them on first
// use.
TTrackInfo Track(TCdAddress start, TCdAddress end)
{
    TTrackInfo track;
    track.StartAddress = start;
    track.EndAddress = end;
    return track;
}

TEST(TrackInfo, LengthAndItsTexts)
{
    struct Case {
        TCdAddress start, end;
        std::uint32_t frames, min, sec, frm;
        const char* msf;
        const char* text;
    };
    // The length is end minus start in frames, clamped to 0 when the end is not after the start.
    // 10:59:70 is frame 49495 and 11:00:05 is frame 49505, which are 10 apart. The short text
    // drops the frame part, and a minute of 255 is printed with three digits.
    const Case cases[] = {
        {Msf(0, 2, 0), Msf(3, 0, 0), 13350, 2, 58, 0, "02:58:00", "02:58"},
        {Msf(0, 0, 0), Msf(0, 0, 74), 74, 0, 0, 74, "00:00:74", "00:00"},
        {Msf(10, 59, 70), Msf(11, 0, 5), 10, 0, 0, 10, "00:00:10", "00:00"}, // across a minute
        {Msf(0, 0, 0), Msf(255, 59, 74), 1151999, 255, 59, 74, "255:59:74", "255:59"},
        {Msf(5, 0, 0), Msf(5, 0, 0), 0, 0, 0, 0, "00:00:00", "00:00"},
        {Msf(1, 0, 10), Msf(1, 0, 9), 0, 0, 0, 0, "00:00:00", "00:00"}, // end before start
        {Msf(60, 0, 0), Msf(0, 2, 0), 0, 0, 0, 0, "00:00:00", "00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msf);
        TTrackInfo track = Track(c.start, c.end);
        EXPECT_EQ(track.GetLength(), c.frames);
        // After the getters the cache is marked valid, even when the length is zero.
        EXPECT_TRUE(track.LengthValid);
        EXPECT_EQ(track.LengthMin, c.min);
        EXPECT_EQ(track.LengthSec, c.sec);
        EXPECT_EQ(track.LengthFrm, c.frm);
        EXPECT_EQ(track.GetLengthMsfText(), c.msf);
        EXPECT_EQ(track.GetLengthText(), c.text);
    }
}

TEST(TrackInfo, EachGetterFillsTheCacheAndInvalidateRefreshesIt)
{
    // One getter fills the whole cache: asking for the short text also sets the frame count, and
    // asking for the MSF text also sets the short text.
    TTrackInfo byText = Track(Msf(0, 2, 0), Msf(0, 12, 0));
    EXPECT_EQ(byText.GetLengthText(), "00:10");
    EXPECT_EQ(byText.LengthFrames, 750u);
    TTrackInfo byMsf = Track(Msf(0, 2, 0), Msf(0, 12, 0));
    EXPECT_EQ(byMsf.GetLengthMsfText(), "00:10:00");
    EXPECT_EQ(byMsf.LengthText, "00:10");

    // A moved end is seen only after Invalidate: the cached length stays until then.
    byText.EndAddress = Msf(1, 2, 0);
    EXPECT_EQ(byText.GetLength(), 750u);
    byText.Invalidate();
    // After Invalidate the new end 01:02:00 (frame 4650) gives 4650 - 150 = 4500 frames.
    EXPECT_EQ(byText.GetLength(), 4500u);
    EXPECT_EQ(byText.GetLengthText(), "01:00");
    EXPECT_EQ(byText.GetLengthMsfText(), "01:00:00");
}

TEST(TrackInfo, CopyFromTakesIdentityAndPositionsButRecomputesTheLength)
{
    TTrackInfo source = Track(Msf(0, 2, 0), Msf(4, 2, 0));
    source.CddbIdText = "0200B201";
    source.CdPlayerIdText = "3626";
    source.AlbumTitle = "Album";
    source.Artist = "Artist";
    source.Title = "Title";
    source.DriveLetter = "E:";
    source.TrackNumber = 7;
    source.Session = 2;
    source.RangeStart = Msf(0, 1, 0);
    source.RangeEnd = Msf(4, 3, 0);
    source.PreEmphasis = true;
    source.Played = true;
    // The source's cache is stale: it must not travel with the copy.
    source.LengthValid = true;
    source.LengthFrames = 1;
    source.LengthText = "stale";

    // The copy's own cache is filled first (75 frames), so the test shows that CopyFrom clears it
    // rather than keeping either cache.
    TTrackInfo copy = Track(Msf(0, 2, 0), Msf(0, 3, 0));
    EXPECT_EQ(copy.GetLength(), 75u);
    copy.CopyFrom(source);

    EXPECT_EQ(copy.CddbIdText, "0200B201");
    EXPECT_EQ(copy.CdPlayerIdText, "3626");
    EXPECT_EQ(copy.AlbumTitle, "Album");
    EXPECT_EQ(copy.Artist, "Artist");
    EXPECT_EQ(copy.Title, "Title");
    EXPECT_EQ(copy.DriveLetter, "E:");
    EXPECT_EQ(copy.TrackNumber, 7);
    EXPECT_EQ(copy.Session, 2u);
    EXPECT_EQ(copy.StartAddress, Msf(0, 2, 0));
    EXPECT_EQ(copy.EndAddress, Msf(4, 2, 0));
    EXPECT_EQ(copy.RangeStart, Msf(0, 1, 0));
    EXPECT_EQ(copy.RangeEnd, Msf(4, 3, 0));
    EXPECT_TRUE(copy.PreEmphasis);
    EXPECT_TRUE(copy.Played);
    EXPECT_FALSE(copy.LengthValid);
    // The length comes from the copied addresses: 04:02:00 - 00:02:00 is four minutes, 18000
    // frames.
    EXPECT_EQ(copy.GetLength(), 18000u);
    EXPECT_EQ(copy.GetLengthText(), "04:00");
}

} // namespace
} // namespace vantrel
