/*
 * Holds one disc's record for editing: SetDisc names the disc, and Load reads its record through
 * TDiscsTxt and spreads it into the public album fields and 100 title and artist slots. Save
 * rebuilds the record with BuildRecord, laying the fields over the record read, and writes it
 * through TDiscsTxt or TKsCdPlayerIni. The several-artists state decides whether a slot keeps its
 * artist apart or inside the title as "artist / title". Load also settles the text coding.
 */
#include "app/DiscEditor.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "discinfo/DiscLookup.h"
#include "discinfo/DiscsTxt.h"
#include "discinfo/KsCdPlayerIni.h"
#include "support/TextUtils.h"

namespace vantrel {

namespace {

// Spelled and ordered as the genre lists of the databases the editor writes for.
constexpr std::string_view kGenres[] = {
    "", "A cappella", "Acid", "Acid Jazz", "Acid Punk", "Acoustic", "Alternative", "Alternative Rock", "Ambient",
    "Anime", "Avantgarde", "Ballad", "Bass", "Beat", "Bebob", "Big Band", "Black Metal", "Bluegrass", "Blues",
    "Booty Bass", "Brit Pop", "Cabaret", "Celtic", "Chamber Music", "Chanson", "Chorus", "Chiristian Gangsta Rap",
    "Chiristian Rap", "Chiristian Rock", "Classic Rock", "Classical", "Club", "Club-House", "Comedy",
    "Contemporary Chiristian", "Country", "Crossover", "Cult", "Crossover", "Cult", "Dance", "Dance Hall", "Darkwave",
    "Death Metal", "Disco", "Dream", "Drum & Bass", "Drum Solo", "Duet", "Easy Listening", "Electronic", "Ethnic",
    "Eurodance", "Euro-House", "Euro-Techno", "Fast Fusion", "Folk", "Folklore", "Folk-Rock", "Freestyle", "Funk",
    "Fusion", "Game", "Gangsta", "Goa", "Gospel", "Gothic", "Gothic Rock", "Grunge", "Hard Rock", "Hardcore",
    "Heavy Metal", "Hip-Hop", "House", "Humour", "Indie", "Industrial", "Instrumental", "Instrumental Pop",
    "Instrumental Rock", "Jazz", "Jazz+Funk", "JPop", "Jungle", "Latin", "Lo-Fi", "Meditative", "Merengue", "Metal",
    "Musical", "National Folk", "Native US", "Negerpunk", "New Age", "New Wave", "Noise", "Oldies", "Opera", "Other",
    "Polka", "Polsk Punk", "Pop", "Pop/Funk", "Pop-Folk", "Porn Groove", "Power Ballad", "Pranks", "Primus",
    "Progressive Rock", "Psychadelic", "Psychadelic Rock", "Punk", "Punk Rock", "R&B", "Rap", "Rave", "Reggae",
    "Retro", "Revival", "Rhythmic Soul", "Rock", "Rock & Roll", "Salsa", "Samba", "Satire", "Showtunes", "Ska",
    "Slow Jam", "Slow Rock", "Sonata", "Soul", "Sound Clip", "Soundtrack", "Southern Rock", "Space", "Speech",
    "Swing", "Symphonic Rock", "Symphony", "Synthpop", "Tango", "Techno", "Techno-industrial", "Terror",
    "Thrash Metal", "Top 40", "Trailer", "Trance", "Tribal", "Trip-Hop", "Vocal",
};

// The code of texts that have something beyond ASCII; nothing for plain ASCII.
std::optional<TTextCoding> CodingOf(std::string_view texts, TTextCoding listCoding)
{
    // Plain ASCII fits any coding, so nothing is returned and the caller looks further.
    if (IsAscii(texts))
        return std::nullopt;
    return ChooseTextCoding(texts, listCoding);
}

} // namespace

std::span<const std::string_view> EditorGenres()
{
    return kGenres;
}

int EditorGenreIndex(std::string_view genre)
{
    // Both sides are lowered, so "acid JAZZ" gives 3; the search starts at 1, so an empty or
    // unlisted genre gives 0.
    const std::string wanted = LowerAscii(genre);
    for (std::size_t i = 1; i < std::size(kGenres); ++i)
        if (LowerAscii(kGenres[i]) == wanted)
            return static_cast<int>(i);
    return 0;
}

void TDiscEditor::SetDisc(const TCddbParams& params, bool exact)
{
    params_ = params;
    exact_ = exact;
}

int TDiscEditor::TrackCount() const
{
    // A disc of more than 100 tracks edits only its first 100; the clamp is done unsigned, before
    // the cast to int.
    return static_cast<int>(std::min<std::uint32_t>(params_.NumTracks, kTrackSlots));
}

void TDiscEditor::Clear()
{
    Album.clear();
    Artist.clear();
    Year.clear();
    GenreIndex = 0;
    several_ = false;
    for (int i = 0; i < kTrackSlots; ++i) {
        titles_[static_cast<std::size_t>(i)].clear();
        artists_[static_cast<std::size_t>(i)].clear();
    }
    record_.Clear();
}

bool TDiscEditor::Load(const std::string& database)
{
    Clear();
    // The coding is set before the file checks, so a failed Load still leaves the list's code or
    // UTF-8.
    coding_ = listCoding_ != TTextCoding::Unknown ? listCoding_ : TTextCoding::Utf8;
    std::error_code error;
    if (database.empty() || !std::filesystem::exists(database, error))
        return false;
    TCdInfoEx found;
    TDiscsTxt file(database);
    const bool read = file.ReadRecord(params_, exact_, found);
    // The texts are joined into one for CodingOf; this runs even when ReadRecord failed, so a new
    // record takes the coding of the rest of the file.
    std::string texts = found.Title + '\n' + found.Artist;
    for (const std::string& title : found.TrackTitles)
        texts += '\n' + title;
    // The record's own texts tell its code; a new or plain-ASCII record takes the file's.
    if (const auto own = CodingOf(texts, listCoding_))
        coding_ = *own;
    else if (const auto whole = CodingOf(file.Contents(), listCoding_))
        coding_ = *whole;
    if (!read)
        return false;
    record_ = std::move(found);
    for (int i = 0; i < TrackCount(); ++i)
        titles_[static_cast<std::size_t>(i)] = record_.GetTrackTitle(i);
    Album = record_.Title;
    Artist = record_.Artist;
    Year = record_.Year;
    GenreIndex = EditorGenreIndex(record_.Genre);
    // Clear left several_ false, so this splits the titles when the record is a compilation.
    SetSeveralArtists(record_.Compilation);
    return true;
}

void TDiscEditor::SetSeveralArtists(bool on)
{
    if (on == several_)
        return;
    several_ = on;
    // All 100 slots change, not only TrackCount's. Turning off, artist "Alice" and title "Song"
    // become the title "Alice / Song".
    for (int i = 0; i < kTrackSlots; ++i) {
        std::string& title = titles_[static_cast<std::size_t>(i)];
        std::string& artist = artists_[static_cast<std::size_t>(i)];
        if (on) {
            TArtistTitle split = SplitCompilationTitle(title);
            artist = std::move(split.artist);
            title = std::move(split.title);
        } else {
            if (!artist.empty())
                title = artist + " / " + title;
            artist.clear();
        }
    }
}

TCdInfoEx TDiscEditor::BuildRecord() const
{
    // Copying the record read keeps the fields the editor does not show; NumTracks comes from the
    // disc even above 100, while titles exist only for the slots used.
    TCdInfoEx record = record_;
    record.NumTracks = static_cast<std::int32_t>(params_.NumTracks);
    record.TrackTitles.clear();
    for (int i = 0; i < TrackCount(); ++i) {
        const std::string& title = titles_[static_cast<std::size_t>(i)];
        record.TrackTitles.push_back(several_ ? artists_[static_cast<std::size_t>(i)] + " / " + title : title);
    }
    record.Compilation = several_;
    record.Title = Album;
    record.Artist = Artist;
    record.Year = Year;
    // Index 0 or one outside the list writes an empty genre.
    record.Genre = GenreIndex > 0 && GenreIndex < static_cast<int>(std::size(kGenres))
                       ? std::string(kGenres[static_cast<std::size_t>(GenreIndex)])
                       : std::string();
    // Without frames from the disc, the record's own frames stay.
    if (!params_.Frames.empty())
        record.Frames = params_.Frames;
    return record;
}

bool TDiscEditor::Save(const std::string& database, const std::string& settingsDir)
{
    // Without a file to write, nothing would be saved: that is a failure, not a success.
    saveError_.clear();
    if (database.empty()) {
        saveError_ = "no database file is set";
        return false;
    }
    const TCdInfoEx record = BuildRecord();
    bool saved = false;
    // A cdplayer.ini database is written to the one in settingsDir, not to the given path; record_
    // takes the new record only when the write succeeded.
    if (IsCdPlayerIni(database)) {
        saved = TKsCdPlayerIni(settingsDir).WriteRecord(params_, record, &saveError_);
    } else {
        TDiscsTxt file(database);
        saved = file.WriteRecord(params_, exact_, record);
        saveError_ = file.SaveError();
    }
    if (saved)
        record_ = record;
    return saved;
}

std::string& TDiscEditor::TrackTitle(int index)
{
    // Out of range yields unused_, emptied on each call, so writes through it are lost and reads
    // give empty text.
    return index >= 0 && index < kTrackSlots ? titles_[static_cast<std::size_t>(index)] : (unused_.clear(), unused_);
}

std::string& TDiscEditor::TrackArtist(int index)
{
    return index >= 0 && index < kTrackSlots ? artists_[static_cast<std::size_t>(index)] : (unused_.clear(), unused_);
}

} // namespace vantrel
