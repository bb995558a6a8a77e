#include "app/AppPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

std::string ConfigHome()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config";
}

bool HasLanguageFiles(const fs::path& folder)
{
    std::error_code error;
    return fs::exists(folder / "English.elf", error);
}

} // namespace

TAppPaths ResolveAppPaths(const std::string& exePath)
{
    std::error_code error;
    fs::path exe = exePath.empty() ? fs::read_symlink("/proc/self/exe", error) : fs::path(exePath);
    exe = fs::absolute(exe, error);
    TAppPaths paths;
    paths.exeDir = exe.parent_path().string();
    const fs::path installedShare = exe.parent_path().parent_path() / "share" / "vantrel";
    // Installed into the system's folders (its files under share/vantrel), the program keeps
    // settings in the user's folder, even where it could write beside itself (as root);
    // a copy with its files beside it keeps them there when it may.
    const bool installed = !HasLanguageFiles(exe.parent_path()) && HasLanguageFiles(installedShare);
    paths.shareDir = installed ? installedShare.string() : paths.exeDir;
    if (const char* dir = std::getenv("VANTREL_SETTINGS_DIR"); dir && *dir)
        paths.settingsDir = dir;
    else if (!installed && ::access(paths.exeDir.c_str(), W_OK) == 0)
        paths.settingsDir = paths.exeDir;
    else
        paths.settingsDir = ConfigHome() + "/vantrel";
    fs::create_directories(paths.settingsDir, error);
    const std::string name = exe.stem().string().empty() ? "vantrel" : exe.stem().string();
    paths.mainIni = (fs::path(paths.settingsDir) / (name + ".ini")).string();
    paths.driveIni = (fs::path(paths.settingsDir) / "Drive.ini").string();
    return paths;
}

} // namespace vantrel
