// Where a saved CD+G picture goes: a folder per album under the pictures folder, files
// named after the track with a three-digit number, the first number not yet taken.
#pragma once

#include <string>

namespace vantrel {

// Creates the album's folder (with missing parents) and returns the file to write, or ""
// when the pictures folder is not set or the folder cannot be made. After 999 the name of
// 999 is used again.
std::string CdgPictureFile(const std::string& bmpDir, const std::string& album, const std::string& title);

} // namespace vantrel
