// The disc lookup: asks the user's database file, then the Winamp database, then the
// disc's CD-Text, and turns the first record found into the album and per-track texts
// the track list shows. A record found outside the database file is saved into it when
// the settings say so (with the cdplayer.ini writer when the file is a cdplayer.ini).
// Runs on the caller's thread; the CD-Text comes through the reader the caller gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "discinfo/CdInfoEx.h"
#include "drive/CdToc.h"
#include "support/TextCoding.h"

namespace vantrel {

struct TLookupSettings {
    std::string database;        // "Database" "DiscsTxt": discs.txt or cdplayer.ini
    bool saveToDatabase = false; // "SaveToDiscsTxt"
    std::string winampDatabase;  // "WinampCddb", else the installed Winamp's
    bool cdTextEnable = true;    // "CdText" "Enable"
    bool cdText2ndLang = true;   // "CdText" "2ndLang"
    std::string settingsDir;     // where cdplayer.ini saves go
    // The code the track list's font names: it settles texts of a record that are not
    // UTF-8 and that the bytes alone cannot place.
    TTextCoding listCoding = TTextCoding::Unknown;
};

// Reads the raw READ TOC format-5 answer (header included) into buffer; length is the
// answer's length. False when the drive gives none.
using TCdTextReader = std::function<bool(std::uint8_t* buffer, std::size_t size, std::size_t& length)>;

enum class TDiscSource { None, Database, Winamp, CdText };
const char* SourceName(TDiscSource source);

// The album and track texts are UTF-8, read from the source with `coding`; the record
// keeps the source's bytes.
struct TDiscTitles {
    TDiscSource source = TDiscSource::None;
    std::string albumArtist, albumTitle;
    std::vector<std::string> trackArtists, trackTitles; // one per track of the disc
    TCdInfoEx record;                                   // as found (for CD-Text: as it would be saved)
    // The code of the source's texts: the CD-Text block's own, else as ChooseTextCoding
    // finds it for the record with the list's code.
    TTextCoding coding = TTextCoding::Utf8;
    bool saveTried = false, saved = false;
    std::string saveFile;  // the file the record was saved into (or was to be)
    std::string saveError; // why it was not
};

struct TDiscQuery {
    TCddbParams params;
    int firstTrack = 1; // the disc's first track number
    bool exact = false; // the identifiers came through the drive's own commands (ASPI or SPTI)
    TCdTextReader readCdText;
};

// True when the file name (without folder), lower-cased, is cdplayer.ini.
bool IsCdPlayerIni(const std::string& path);

// The texts for the disc; the defaults ("Track NN", no artist) when no source has it.
// A record's empty title stays empty.
TDiscTitles LookUpDisc(const TDiscQuery& query, const TLookupSettings& settings);

} // namespace vantrel
