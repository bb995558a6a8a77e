// What the disc information editor edits, without the window: the album texts, the genre
// entry, the several-artists state and 100 track slots of one disc, loaded from the
// user's database file and saved back into it (a discs.txt file, or the settings folder's
// cdplayer.ini when the database is a cdplayer.ini). The record read keeps every field the
// editor does not show, so a save writes them back as they were. Not thread-safe.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "discinfo/CdInfoEx.h"
#include "drive/CdToc.h"
#include "support/TextCoding.h"

namespace vantrel {

// The genre list of the editor, in its order; entry 0 (empty) means no genre.
std::span<const std::string_view> EditorGenres();
// The entry equal to genre ignoring ASCII case, else 0.
int EditorGenreIndex(std::string_view genre);

class TDiscEditor {
public:
    static constexpr int kTrackSlots = 100;

    // The disc to edit and whether its identifiers came through the drive's own commands.
    void SetDisc(const TCddbParams& params, bool exact);
    const TCddbParams& Disc() const { return params_; }
    // The disc's tracks that have a slot.
    int TrackCount() const;

    // Everything empty, several artists off, the record cleared.
    void Clear();
    // Clears, then reads the disc's record from the database file; false when the file
    // or the record is missing (the editor then stays empty).
    bool Load(const std::string& database);

    // The code the track list's font names; it settles texts the bytes cannot.
    void SetListCoding(TTextCoding coding) { listCoding_ = coding; }
    // The code the texts are in and a save writes, found by Load: the record's own texts,
    // else (a new or plain-ASCII record) the rest of the database file, else the list's
    // code, else UTF-8.
    TTextCoding Coding() const { return coding_; }

    // Turning it on splits each track title into artist and title as the lookup does for
    // compilations; turning it off puts artist " / " title back into each title that has
    // an artist. The same state again changes nothing.
    void SetSeveralArtists(bool on);
    bool SeveralArtists() const { return several_; }

    // The record as a save writes it: the edited fields over the record that was read.
    TCdInfoEx BuildRecord() const;
    // Writes the record into the database (settingsDir: where a cdplayer.ini save goes).
    // False when nothing was written; the old file then stays as it was.
    bool Save(const std::string& database, const std::string& settingsDir);
    // Why the last Save wrote nothing (the file and the reason), or empty.
    const std::string& SaveError() const { return saveError_; }

    // Track slots 0..99 (track 1..100); other indexes name a slot that is never used.
    std::string& TrackTitle(int index);
    std::string& TrackArtist(int index);

    std::string Album, Artist, Year;
    int GenreIndex = 0;

private:
    TCddbParams params_;
    bool exact_ = false;
    TCdInfoEx record_;
    std::array<std::string, kTrackSlots> titles_, artists_;
    std::string unused_;
    bool several_ = false;
    TTextCoding listCoding_ = TTextCoding::Unknown;
    std::string saveError_;
    TTextCoding coding_ = TTextCoding::Utf8;
};

} // namespace vantrel
