/*
 * Turns the windowed program's settings into lookup settings and looks discs up through the
 * player. The settings start from the defaults for the resolved program and settings directories
 * and are then updated from vantrel.ini in the settings directory. After that, --database and
 * --winamp, when given, replace the two database paths. LookUpDrive reads the table of contents
 * and hands it to LookUpToc, which builds the disc query. A drive whose table cannot be read, or
 * that has no tracks, gives false without a lookup.
 */
#include "DiscTitles.h"

#include "app/AppPaths.h"
#include "app/MainSettings.h"
#include "discinfo/WinampCddb.h"
#include "support/KsFastIniReader.h"

namespace vantrel::cli {

CliLookup LookupSettingsFromOptions(const std::map<std::string, std::string>& options)
{
    const TAppPaths paths = ResolveAppPaths();
    TSettingsContext context;
    context.exeDir = paths.exeDir;
    context.settingsDir = paths.settingsDir;
    TMainSettings main = DefaultMainSettings(context);
    TKsFastIniReader reader(paths.settingsDir + "/vantrel.ini");
    ReadMainSettings(reader, main);

    CliLookup lookup;
    lookup.settings = LookupSettingsOf(main, paths.settingsDir);
    TLookupSettings& s = lookup.settings;
    if (const auto found = options.find("--database"); found != options.end())
        s.database = found->second;
    if (const auto found = options.find("--winamp"); found != options.end())
        s.winampDatabase = found->second;
    lookup.charset = main.ListFont.Charset;
    return lookup;
}

TLookupSettings LookupSettingsOf(const TMainSettings& main, const std::string& settingsDir)
{
    TLookupSettings s;
    s.database = main.DiscsTxt;
    // The Winamp database is the configured path only when WinampCddbSet is true; otherwise it is
    // whatever FindWinampDatabase finds.
    s.winampDatabase = main.WinampCddbSet ? main.WinampCddb : FindWinampDatabase();
    s.saveToDatabase = main.SaveToDiscsTxt;
    s.cdTextEnable = main.CdTextEnable;
    s.cdText2ndLang = main.CdText2ndLang;
    s.settingsDir = settingsDir;
    return s;
}

TDiscTitles LookUpToc(TKsCdPlayer& player, const std::string& letter, const TCdToc& toc, const TCddbParams& params,
                      const TLookupSettings& settings)
{
    const int index = player.GetDriveIndex(letter);
    TDiscQuery query;
    query.params = params;
    // tracks[0] must exist: LookUpDrive only calls here once TocTrackCount is above zero.
    query.firstTrack = toc.tracks[0].trackNumber;
    query.exact = player.GetAspiAvails(index) || player.GetSptiAvails(index);
    query.readCdText = [&player, &letter](std::uint8_t* buffer, std::size_t size, std::size_t& length) {
        return player.ReadCdText(letter, buffer, size, length);
    };
    return LookUpDisc(query, settings);
}

bool LookUpDrive(TKsCdPlayer& player, const std::string& letter, const TLookupSettings& settings, TDiscTitles& titles,
                 TCddbParams& params)
{
    TCdToc toc{};
    if (!player.GetDiscInfo(letter, toc, params) || TocTrackCount(toc) == 0)
        return false;
    titles = LookUpToc(player, letter, toc, params, settings);
    return true;
}

} // namespace vantrel::cli
