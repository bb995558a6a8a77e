// The MusicBrainz disc id and submission address against libdiscid, the reference
// implementation, on tables of several shapes; and SHA-1 on the standard's own examples.
#include "discinfo/MusicBrainz.h"

#include <discid/discid.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/Sha1.h"

namespace vantrel {
namespace {

std::string HexOf(const TSha1Digest& digest)
{
    std::string out;
    for (const std::uint8_t byte : digest) {
        static constexpr char kDigits[] = "0123456789abcdef";
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

TEST(Sha1, TheStandardsExamples)
{
    EXPECT_EQ(HexOf(Sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(HexOf(Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(HexOf(Sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(HexOf(Sha1(std::string(1000000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// A table of tracks starting at the given frames (first track numbered `first`), ending at
// leadOut; with lastIsData, the last track is a data track of a second session.
TCdToc Toc(const std::vector<std::int64_t>& starts, std::int64_t leadOut, bool lastIsData = false, int first = 1)
{
    TCdToc toc;
    toc.firstTrack = static_cast<std::uint8_t>(first);
    toc.lastTrack = static_cast<std::uint8_t>(first + static_cast<int>(starts.size()) - 1);
    toc.trackCount = static_cast<std::uint8_t>(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        toc.tracks[i].trackNumber = static_cast<std::uint8_t>(first + static_cast<int>(i));
        toc.tracks[i].start = FramesToCdAddress(starts[i]);
        toc.tracks[i].end = FramesToCdAddress(i + 1 < starts.size() ? starts[i + 1] : leadOut);
    }
    toc.tracks[starts.size() - 1].dataTrack = lastIsData ? 1 : 0;
    toc.leadOut = FramesToCdAddress(leadOut);
    return toc;
}

// What libdiscid makes of the same table: offsets by track number, the lead-out at 0.
struct Reference {
    std::string id, url;
};
Reference LibDiscId(int first, int last, std::int64_t leadOut, const std::vector<std::int64_t>& starts)
{
    std::unique_ptr<DiscId, void (*)(DiscId*)> disc(discid_new(), discid_free);
    std::vector<int> offsets(100, 0);
    offsets[0] = static_cast<int>(leadOut);
    for (int track = first; track <= last; ++track)
        offsets[static_cast<std::size_t>(track)] = static_cast<int>(starts[static_cast<std::size_t>(track - first)]);
    EXPECT_EQ(discid_put(disc.get(), first, last, offsets.data()), 1) << discid_get_error_msg(disc.get());
    return {discid_get_id(disc.get()), discid_get_submission_url(disc.get())};
}

TEST(MusicBrainz, TheDiscIdAndSubmissionAddressAreLibdiscidsOnEveryShapeOfTable)
{
    std::vector<std::int64_t> twelve, ninetyNine;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(150 + i * 17'000 + i * i * 31);
    for (int i = 0; i < 99; ++i)
        ninetyNine.push_back(150 + i * 3'300);
    struct Case {
        const char* what;
        TCdToc toc;
        // What the disc's audio is, as libdiscid is told it.
        int first, last;
        std::int64_t leadOut;
        std::vector<std::int64_t> starts;
    };
    const Case cases[] = {
        {"one track", Toc({150}, 13'500), 1, 1, 13'500, {150}},
        {"twelve tracks", Toc(twelve, 220'000), 1, 12, 220'000, twelve},
        {"99 tracks", Toc(ninetyNine, 330'000), 1, 99, 330'000, ninetyNine},
        // The data track of an enhanced CD: the audio ends 11400 frames before it.
        {"data in a second session",
         Toc({150, 20'000, 45'000, 80'000}, 120'000, true),
         1,
         3,
         80'000 - 11'400,
         {150, 20'000, 45'000}},
        // Audio before track 1 (a hidden track in its pre-gap): track 1 starts late.
        {"hidden track", Toc({3'150, 30'000, 60'000}, 90'000), 1, 3, 90'000, {3'150, 30'000, 60'000}},
        {"first track 3", Toc({150, 40'000}, 70'000, false, 3), 3, 4, 70'000, {150, 40'000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TMusicBrainzToc mb = MusicBrainzTocOf(c.toc);
        EXPECT_EQ(mb.first, c.first);
        EXPECT_EQ(mb.last, c.last);
        EXPECT_EQ(mb.leadOut, c.leadOut);
        EXPECT_EQ(mb.starts, c.starts);
        const Reference reference = LibDiscId(c.first, c.last, c.leadOut, c.starts);
        EXPECT_EQ(MusicBrainzDiscId(c.toc), reference.id);
        EXPECT_EQ(MusicBrainzDiscId(c.toc).size(), 28u);
        // libdiscid names the site over http; the query is what must agree.
        const std::string url = MusicBrainzSubmitUrl(c.toc);
        ASSERT_NE(reference.url.find("/cdtoc/attach?"), std::string::npos) << reference.url;
        EXPECT_EQ(url.substr(url.find("/cdtoc/attach?")), reference.url.substr(reference.url.find("/cdtoc/attach?")));
        EXPECT_EQ(url.rfind("https://musicbrainz.org/cdtoc/attach?", 0), 0u) << url;
    }
    EXPECT_EQ(MusicBrainzDiscId(TCdToc{}), "");
    EXPECT_EQ(MusicBrainzSubmitUrl(TCdToc{}), "");
}

} // namespace
} // namespace vantrel
