// The disc lookup as the command line runs it: the settings of the windowed program
// (database paths, saving, CD-Text) with --database and --winamp over them, and the
// lookup of the disc in one drive through the player component.
#pragma once

#include <map>
#include <string>

#include "discinfo/DiscLookup.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {
struct TMainSettings;
}

namespace vantrel::cli {

struct CliLookup {
    TLookupSettings settings;
    int charset = 0; // how database texts are shown: the track list font's character set
};

// options: the command's options ("--database", "--winamp" override the settings).
CliLookup LookupSettingsFromOptions(const std::map<std::string, std::string>& options);

// The lookup settings of the windowed program's settings.
TLookupSettings LookupSettingsOf(const TMainSettings& main, const std::string& settingsDir);

// Looks up the disc whose table of contents was read from the drive.
TDiscTitles LookUpToc(TKsCdPlayer& player, const std::string& letter, const TCdToc& toc, const TCddbParams& params,
                      const TLookupSettings& settings);

// Reads the drive's table of contents and looks the disc up; false when the table cannot
// be read. The player's play mode for the drive must already be set.
bool LookUpDrive(TKsCdPlayer& player, const std::string& letter, const TLookupSettings& settings, TDiscTitles& titles,
                 TCddbParams& params);

} // namespace vantrel::cli
