/*
 * Looks a disc up and turns what was found into UTF-8 album and track texts. LookUpDisc first
 * fills default titles, which a disc no source knows keeps. A record from either database file
 * goes through TakeRecord; CD-Text goes through FromCdText, which builds a record of its own.
 * Records not taken from the user's database file pass to SaveFound. DecodeTitles runs last on
 * every path, converting the texts with the coding chosen for the source.
 */
#include "discinfo/DiscLookup.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "discinfo/CdText.h"
#include "discinfo/DiscsTxt.h"
#include "discinfo/KsCdPlayerIni.h"
#include "discinfo/WinampCddb.h"
#include "drive/TrackInfo.h"
#include "support/TextUtils.h"

namespace vantrel {

namespace {

// The error_code overload keeps a missing or unreadable path from throwing: such a path reads as
// absent, as does an empty one.
bool Exists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// NumTracks is capped at kMaxTracks, so the per-track lists and loops here stay within that bound.
int TrackCount(const TDiscQuery& query) { return static_cast<int>(std::min<std::uint32_t>(query.params.NumTracks, kMaxTracks)); }

// The album artists that CD-Text tracks without a performer of their own do not take:
// "various", "various artists" in any ASCII case, or the full-width "Various" (Shift_JIS
// or UTF-8). Narrower than IsVariousArtists.
bool NamesVariousArtists(const std::string& artist)
{
    const std::string lowered = LowerAscii(artist);
    return lowered == "various" || lowered == "various artists" ||
           artist == "\x82\x75\x82\x81\x82\x92\x82\x89\x82\x8F\x82\x95\x82\x93" ||
           artist == "\xEF\xBC\xB6\xEF\xBD\x81\xEF\xBD\x92\xEF\xBD\x89\xEF\xBD\x8F\xEF\xBD\x95\xEF\xBD\x93";
}

void SaveFound(const TDiscQuery& query, const TLookupSettings& settings, const TCdInfoEx& record, TDiscTitles& titles)
{
    // Nothing is saved unless saving is on and the database file already exists; saveTried is set
    // only past this check, so it tells whether a write was attempted.
    if (!settings.saveToDatabase || !Exists(settings.database))
        return;
    titles.saveTried = true;
    if (IsCdPlayerIni(settings.database)) {
        // A cdplayer.ini is always saved in the settings folder, whichever one was read.
        const TKsCdPlayerIni writer(settings.settingsDir);
        titles.saveFile = writer.FileName();
        titles.saved = writer.WriteRecord(query.params, record, &titles.saveError);
    } else {
        // Any other database file is written in place, and the writer is told whether the
        // identifiers are exact.
        TDiscsTxt writer(settings.database);
        titles.saveFile = settings.database;
        titles.saved = writer.WriteRecord(query.params, query.exact, record);
        titles.saveError = writer.SaveError();
    }
}

// A compilation record's track titles are split into artist and title; otherwise each track gets
// the album artist. A track the record has no title for gets an empty title from the getter,
// replacing the default.
void TakeRecord(const TDiscQuery& query, const TCdInfoEx& record, TDiscTitles& titles)
{
    titles.albumArtist = record.Artist;
    titles.albumTitle = record.Title;
    for (int i = 0; i < TrackCount(query); ++i) {
        const std::string text = record.GetTrackTitle(i);
        if (record.Compilation) {
            TArtistTitle split = SplitCompilationTitle(text);
            titles.trackArtists[static_cast<std::size_t>(i)] = std::move(split.artist);
            titles.trackTitles[static_cast<std::size_t>(i)] = std::move(split.title);
        } else {
            titles.trackArtists[static_cast<std::size_t>(i)] = record.Artist;
            titles.trackTitles[static_cast<std::size_t>(i)] = text;
        }
    }
    titles.record = record;
}

bool FromCdText(const TDiscQuery& query, const TLookupSettings& settings, TDiscTitles& titles)
{
    if (!query.readCdText)
        return false;
    // Only the bytes the drive delivers are touched (and read).
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kCdTextBufferBytes);
    std::size_t length = 0;
    // A missing reader, a failed read, or an answer shorter than its 4-byte header gives up and
    // leaves the titles untouched.
    if (!query.readCdText(buffer.get(), kCdTextBufferBytes, length) || length < 4)
        return false;
    // The length is clamped to the buffer before the header is taken off, and only whole packs
    // count: a length of 184 gives (184 - 4) / 18 = 10 packs.
    const std::size_t packs = (std::min(length, kCdTextBufferBytes) - 4) / kCdTextPackSize;
    TCdTextResult result;
    if (packs <= 3 || !ParseCdText(buffer.get() + 4, packs, result))
        return false;
    // The second language block is used only when the setting asks for it and at least two blocks
    // parsed; otherwise the first.
    const TCdTextBlock& block = result.Blocks[settings.cdText2ndLang && result.BlockCount >= 2 ? 1 : 0];

    titles.source = TDiscSource::CdText;
    titles.coding = block.Coding();
    titles.albumTitle = block.Text(ctTitle, 0);
    titles.albumArtist = block.Text(ctPerformer, 0);
    TCdInfoEx& record = titles.record;
    record = TCdInfoEx();
    record.CddbId = CddbIdText(query.params.CddbId);
    record.CdPlayerId = CdPlayerIdText(query.params.CdPlayerId);
    record.Title = titles.albumTitle;
    record.Artist = titles.albumArtist;
    record.NumTracks = TrackCount(query);
    // The record is built as a compilation whose track titles are artist " / " title, in the
    // disc's own bytes: the form SplitCompilationTitle splits at its first " / ".
    record.Compilation = true;
    bool anyPerformer = false;
    for (int i = 0; i < TrackCount(query); ++i) {
        // Entry k of the block is its track FirstTrack + k - 1.
        const int entry = query.firstTrack + i - block.FirstTrack + 1;
        // Entry 0 is the disc's and lower entries lie before the block, so a track before the
        // block's FirstTrack reads as empty. With disc first track 1 and block FirstTrack 3, i = 0
        // gives entry -1.
        const auto text = [&](TCdTextKind kind) { return entry >= 1 ? block.Text(kind, entry) : std::string(); };
        const std::string title = text(ctTitle), artist = text(ctPerformer);
        // An empty CD-Text title shows the default TrackTitle text, while the record keeps the
        // empty title.
        titles.trackTitles[static_cast<std::size_t>(i)] = title.empty() ? TrackTitle(i + 1) : title;
        titles.trackArtists[static_cast<std::size_t>(i)] = artist;
        anyPerformer = anyPerformer || !artist.empty();
        record.TrackTitles.push_back(artist + " / " + title);
        record.TrackComments.push_back(text(ctMessage));
    }
    // When no track has a performer, every track takes the album performer, unless that performer
    // is a various-artists spelling; then the tracks stay without an artist.
    if (!anyPerformer && !NamesVariousArtists(titles.albumArtist))
        for (std::string& artist : titles.trackArtists)
            artist = titles.albumArtist;
    // Saved whenever the texts come from CD-Text and saving is on, with the record as built here.
    SaveFound(query, settings, record, titles);
    return true;
}

// The record's texts, joined, as ChooseTextCoding reads them.
std::string AllTexts(const TDiscTitles& titles)
{
    std::string all = titles.albumArtist + '\n' + titles.albumTitle;
    for (const auto* texts : {&titles.trackArtists, &titles.trackTitles})
        for (const std::string& text : *texts)
            all += '\n' + text;
    return all;
}

// Every album and track text as UTF-8.
void DecodeTitles(TDiscTitles& titles, const TLookupSettings& settings)
{
    // A CD-Text source keeps the block's own coding. Any other source, and the defaults when
    // nothing was found, get a coding chosen over all their texts, with the list's code as
    // fallback.
    if (titles.source != TDiscSource::CdText)
        titles.coding = ChooseTextCoding(AllTexts(titles), settings.listCoding);
    const auto decode = [&titles](std::string& text) { text = DecodeText(text, titles.coding); };
    decode(titles.albumArtist);
    decode(titles.albumTitle);
    for (auto* texts : {&titles.trackArtists, &titles.trackTitles})
        for (std::string& text : *texts)
            decode(text);
}

} // namespace

const char* SourceName(TDiscSource source)
{
    // Indexed by the enumerator's value, so the names follow TDiscSource's order: None, Database,
    // Winamp, CdText.
    static const char* const kNames[] = {"none", "database", "winamp", "cdtext"};
    return kNames[static_cast<int>(source)];
}

bool IsCdPlayerIni(const std::string& path)
{
    // Both separators count, so Windows and POSIX paths work alike; only the name's ASCII letters
    // are lowered.
    const std::size_t slash = path.find_last_of("/\\");
    return LowerAscii(path.substr(slash == std::string::npos ? 0 : slash + 1)) == "cdplayer.ini";
}

TDiscTitles LookUpDisc(const TDiscQuery& query, const TLookupSettings& settings)
{
    TDiscTitles titles;
    // Defaults come first: no artist and TrackTitle(n) for each track, which stay when no source
    // has the disc.
    const int tracks = TrackCount(query);
    titles.trackArtists.assign(static_cast<std::size_t>(tracks), std::string());
    for (int n = 1; n <= tracks; ++n)
        titles.trackTitles.push_back(TrackTitle(n));

    TCdInfoEx record;
    // The user's database file wins, and the Winamp database is asked only when it has no record.
    // Only a Winamp record is saved back; one read from the database file itself is not written
    // again.
    if (Exists(settings.database) && TDiscsTxt(settings.database).ReadRecord(query.params, query.exact, record)) {
        titles.source = TDiscSource::Database;
    } else if (Exists(settings.winampDatabase) && TWinampCddb(settings.winampDatabase).LookUpDisc(query.params, record)) {
        titles.source = TDiscSource::Winamp;
        SaveFound(query, settings, record, titles);
    }
    // CD-Text is read only when neither file had the disc. If it fails too, the source stays None
    // and the defaults are returned, decoded like any other texts.
    if (titles.source != TDiscSource::None)
        TakeRecord(query, record, titles);
    else if (settings.cdTextEnable)
        FromCdText(query, settings, titles);
    DecodeTitles(titles, settings);
    return titles;
}

} // namespace vantrel
