// The discs.txt disc database: records of key=value lines under a "CDDBID:" line and/or
// a "[CD Player id]" section line. The same reader takes cdplayer.ini files, whose
// sections have the same shape. One object loads the whole file, finds one disc's
// record, and either copies it into a TCdInfoEx or replaces (or appends) it and saves the
// whole file through a temporary file, so a failed save leaves the old file whole.
// Bytes pass unchanged; lines may end in CR LF, LF or CR; a NUL byte ends the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "discinfo/CdInfoEx.h"
#include "drive/CdToc.h"
#include "support/IniText.h"

namespace vantrel {

class TDiscsTxt {
public:
    // Loads the file; a missing or unreadable file reads as empty (and an unreadable one is
    // never replaced). An empty name never saves.
    explicit TDiscsTxt(std::string fileName);
    struct Text {
        std::string_view bytes;
    };
    explicit TDiscsTxt(Text text);

    // exact: a section line alone finds a record only where no other disc's CDDB line
    // stands directly above it (the identifiers came from the drive's own commands).
    bool ReadRecord(const TCddbParams& params, bool exact, TCdInfoEx& info);
    // Replaces the disc's record in place or appends it, then saves the whole file. A file
    // that was not read whole, or holds a NUL byte (the text ends there for the reader), is
    // left as it is: false, with the reason in SaveError().
    bool WriteRecord(const TCddbParams& params, bool exact, const TCdInfoEx& info);
    const std::string& SaveError() const { return saveError_; }

    // The steps, open for tests. FindRecord gives the byte offset of the record's first
    // header line, or npos.
    std::size_t FindRecord(std::string_view cdPlayerId, std::string_view cddbId, bool exact);
    // The key=value lines of the found record; the bytes the record spans.
    std::size_t CollectRecord(std::vector<std::string>& lines) const;
    std::size_t DeleteRecord();

    // The file as it would be saved (every line followed by CR LF).
    std::string SavedText() const;
    const std::string& FileName() const { return fileName_; }
    // The text as read (up to a NUL), with the edits made since.
    std::string_view Contents() const { return Bytes(); }

private:
    std::string_view Bytes() const { return edited_ ? std::string_view(owned_) : text_; }
    std::size_t RecordEnd() const;

    std::string fileName_;
    ini_detail::FileBytes file_; // the file as loaded (mapped when large)
    std::string_view text_;      // its bytes up to the first NUL
    std::string owned_;          // the text once a record was deleted or written
    bool edited_ = false;
    std::size_t record_ = std::string_view::npos; // offset of the found record's header
    std::string refusal_;                         // why the file must not be replaced, or empty
    std::string saveError_;                       // why the last WriteRecord saved nothing
};

// The value of key, taken out of lines: the first line beginning with key + "=", else the
// first that does so with ASCII letters upper-cased. Empty when there is none.
std::string TakeValue(std::string_view key, std::vector<std::string>& lines);

// A record's lines as the writer emits them (CR LF each, an empty line last).
std::string RecordText(const TCddbParams& params, const TCdInfoEx& info);

} // namespace vantrel
