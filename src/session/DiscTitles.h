// The disc lookup of every front end: the lookup settings taken from the program's
// settings (database paths, saving, CD-Text), and the lookup of the disc in one drive
// through the player component.
#pragma once

#include <string>

#include "discinfo/DiscLookup.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {

struct TMainSettings;

// The lookup settings of the windowed program's settings.
TLookupSettings LookupSettingsOf(const TMainSettings& main, const std::string& settingsDir);

// Looks up the disc whose table of contents was read from the drive.
TDiscTitles LookUpToc(TKsCdPlayer& player, const std::string& letter, const TCdToc& toc, const TCddbParams& params,
                      const TLookupSettings& settings);

// Reads the drive's table of contents (into *toc when given) and looks the disc up; false
// when the table cannot be read. The player's play mode for the drive must already be set.
bool LookUpDrive(TKsCdPlayer& player, const std::string& letter, const TLookupSettings& settings, TDiscTitles& titles,
                 TCddbParams& params, TCdToc* toc = nullptr);

} // namespace vantrel
