// Where the program finds its own files and keeps the user's: the folder of the
// executable (language files, the manual, the demo disc), and the settings folder, which
// is the executable's folder when that is writable (a portable copy) and otherwise
// $XDG_CONFIG_HOME/vantrel. VANTREL_SETTINGS_DIR, when set, names the settings folder.
#pragma once

#include <string>

namespace vantrel {

struct TAppPaths {
    std::string exeDir;      // the executable's folder
    std::string shareDir;    // language files and the demo disc: exeDir, else <prefix>/share/vantrel
    std::string settingsDir; // created when missing
    std::string mainIni;     // settingsDir + "/" + executable name + ".ini"
    std::string driveIni;    // settingsDir + "/Drive.ini"
};

// exePath: the running executable (/proc/self/exe when empty).
TAppPaths ResolveAppPaths(const std::string& exePath = {});

} // namespace vantrel
