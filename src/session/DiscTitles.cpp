/*
 * Turns the program's settings into disc-lookup settings and looks up the disc in one drive.
 * LookUpDrive reads the table of contents through the player, and LookUpToc builds a query from it
 * for LookUpDisc.
 */
#include "session/DiscTitles.h"

#include "app/AppPaths.h"
#include "app/MainSettings.h"
#include "discinfo/WinampCddb.h"

namespace vantrel {

TLookupSettings LookupSettingsOf(const TMainSettings& main, const std::string& settingsDir)
{
    TLookupSettings s;
    s.database = main.DiscsTxt;
    // A Winamp database path set in the settings is used as given; otherwise the one
    // FindWinampDatabase finds is used.
    s.winampDatabase = main.WinampCddbSet ? main.WinampCddb : FindWinampDatabase();
    s.saveToDatabase = main.SaveToDiscsTxt;
    s.cdTextEnable = main.CdTextEnable;
    s.cdText2ndLang = main.CdText2ndLang;
    s.settingsDir = settingsDir;
    s.listCoding = CodingOfCharset(main.ListFont.Charset);
    return s;
}

TDiscTitles LookUpToc(TKsCdPlayer& player, const std::string& letter, const TCdToc& toc, const TCddbParams& params,
                      const TLookupSettings& settings)
{
    const int index = player.GetDriveIndex(letter);
    TDiscQuery query;
    query.params = params;
    query.firstTrack = toc.tracks[0].trackNumber;
    // The query is marked exact only when the drive offers the ASPI path or the SPTI path.
    query.exact = player.GetAspiAvails(index) || player.GetSptiAvails(index);
    // The reader captures the player and the letter by reference, so it is only valid while this
    // call's arguments live; LookUpDisc uses it within this call.
    query.readCdText = [&player, &letter](std::uint8_t* buffer, std::size_t size, std::size_t& length) {
        return player.ReadCdText(letter, buffer, size, length);
    };
    return LookUpDisc(query, settings);
}

bool LookUpDrive(TKsCdPlayer& player, const std::string& letter, const TLookupSettings& settings, TDiscTitles& titles,
                 TCddbParams& params, TCdToc* toc)
{
    TCdToc read{};
    // A table that cannot be read, or one with no tracks, gives false and leaves titles and *toc
    // as they were.
    if (!player.GetDiscInfo(letter, read, params) || TocTrackCount(read) == 0)
        return false;
    titles = LookUpToc(player, letter, read, params, settings);
    if (toc)
        *toc = read;
    return true;
}

} // namespace vantrel
