#include "app/CdgPictureFile.h"

#include <cstdio>
#include <filesystem>

#include "support/TextUtils.h"

namespace vantrel {

namespace {

// One name inside the pictures folder: the characters a file name cannot hold become
// "-", and so do the path separator and names that would climb out of the folder.
std::string PathPart(const std::string& text)
{
    std::string part = SafeFileName(text, "-");
    for (char& c : part)
        if (c == '/')
            c = '-';
    return part == "." || part == ".." ? "-" : part;
}

} // namespace

std::string CdgPictureFile(const std::string& bmpDir, const std::string& album, const std::string& title)
{
    namespace fs = std::filesystem;
    if (bmpDir.empty())
        return {};
    const std::string folder = bmpDir + "/" + PathPart(album);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error))
        return {};
    const std::string base = folder + "/" + PathPart(title);
    std::string name;
    for (int i = 0; i <= 999; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%.3d", i);
        name = base + number + ".bmp";
        if (!fs::exists(name, error))
            break;
    }
    return name;
}

} // namespace vantrel
