// The command line of the windowed program: at most one track file such as D:\Track05.cda
// (or D:/Track05.cda), and the options that put a disc image into an emulated drive.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

struct TStartupArgs {
    std::string trackFile;   // the one positional parameter, if any
    std::string image;       // --image FILE
    std::string driveOption; // --drive-option TEXT
    bool help = false, version = false;
    std::string error;       // set when the line cannot be used
};

TStartupArgs ParseStartupArgs(const std::vector<std::string>& args);

// What a track file names: its drive ("D:") and the number after the first five
// characters of its name without extension ("Track05" → 5), -1 when that is no number.
struct TTrackFileRef {
    std::string drive;
    int track = -1;
};
TTrackFileRef ParseTrackFile(const std::string& path);

} // namespace vantrel
