// The CD database a Winamp v2 installation keeps in in_cdda.cdb: read-only, searched by
// CDDB disc identifier and total length. Every offset and count comes from the file and
// is checked against its size, so a damaged file reads as "not found". The file is
// found through Winamp's command keys in Wine's text registry when the user has not
// named one. One object per lookup; not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "discinfo/CdInfoEx.h"
#include "drive/CdToc.h"

namespace vantrel {

class TWinampCddb {
public:
    explicit TWinampCddb(std::string fileName);

    // The disc's entry into info (title, artist, texts, track titles); false when the file
    // is missing or damaged or holds no entry with both the identifier and the length.
    bool LookUpDisc(const TCddbParams& params, TCdInfoEx& info);
    // The same over bytes already in memory.
    static bool LookUpDisc(std::string_view file, const TCddbParams& params, TCdInfoEx& info);

private:
    std::string fileName_;
};

// The Winamp executable named by the first of Winamp's command keys that names one, as
// a path of this system; empty when there is none. wineprefix: the folder holding
// system.reg, user.reg and dosdevices ($WINEPREFIX, else ~/.wine, when empty).
std::string FindWinampExe(const std::string& wineprefix = {});
// Its folder + "Plugins/in_cdda.cdb", or empty.
std::string FindWinampDatabase(const std::string& wineprefix = {});

// The default value of a registry command line: the quoted path, else the text up to
// the first blank (none without a blank).
std::string CommandPath(std::string_view command);

} // namespace vantrel
