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
    TLookupSettings& s = lookup.settings;
    const auto option = [&](const char* name, const std::string& fallback) {
        const auto found = options.find(name);
        return found == options.end() ? fallback : found->second;
    };
    s.database = option("--database", main.DiscsTxt);
    s.winampDatabase = option("--winamp", main.WinampCddbSet ? main.WinampCddb : std::string());
    if (s.winampDatabase.empty() && !options.count("--winamp") && !main.WinampCddbSet)
        s.winampDatabase = FindWinampDatabase();
    s.saveToDatabase = main.SaveToDiscsTxt;
    s.cdTextEnable = main.CdTextEnable;
    s.cdText2ndLang = main.CdText2ndLang;
    s.settingsDir = paths.settingsDir;
    lookup.charset = main.ListFont.Charset;
    return lookup;
}

bool LookUpDrive(TKsCdPlayer& player, const std::string& letter, const TLookupSettings& settings, TDiscTitles& titles,
                 TCddbParams& params)
{
    TCdToc toc{};
    if (!player.GetDiscInfo(letter, toc, params) || TocTrackCount(toc) == 0)
        return false;
    const int index = player.GetDriveIndex(letter);
    TDiscQuery query;
    query.params = params;
    query.firstTrack = toc.tracks[0].trackNumber;
    query.exact = player.GetAspiAvails(index) || player.GetSptiAvails(index);
    query.readCdText = [&player, &letter](std::uint8_t* buffer, std::size_t size, std::size_t& length) {
        return player.ReadCdText(letter, buffer, size, length);
    };
    titles = LookUpDisc(query, settings);
    return true;
}

} // namespace vantrel::cli
