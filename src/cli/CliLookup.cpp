/*
 * Builds the disc-lookup settings for the command line. It resolves the program's folders, starts
 * from the default main settings and overlays what vantrel.ini in the settings folder holds. It
 * then derives the lookup settings from them and lets --database and --winamp replace the two
 * database paths.
 */
#include "cli/CliLookup.h"

#include "app/AppPaths.h"
#include "app/MainSettings.h"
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
    // An option given with an empty value still replaces the path.
    if (const auto found = options.find("--database"); found != options.end())
        s.database = found->second;
    if (const auto found = options.find("--winamp"); found != options.end())
        s.winampDatabase = found->second;
    return lookup;
}

} // namespace vantrel::cli
