// Saves disc records in the CD Player's own cdplayer.ini layout: one section per disc,
// named by the CD Player identifier, whose keys are replaced one by one (keys of the
// section this writer does not know stay). The file always lives in the settings folder,
// whatever database path the user set. Reading such a file is TDiscsTxt's work.
#pragma once

#include <string>

#include "discinfo/CdInfoEx.h"
#include "drive/CdToc.h"

namespace vantrel {

class TKsCdPlayerIni {
public:
    // settingsDir: the folder of the settings files; empty leaves the path empty.
    explicit TKsCdPlayerIni(const std::string& settingsDir);

    // artist, title, numtracks, compilationdisc, a title per track of the disc, order.
    // False on any failure, with its reason in why when given; the old file then stays
    // whole. A file that was not read whole, or holds a NUL byte, is not replaced.
    bool WriteRecord(const TCddbParams& params, const TCdInfoEx& info, std::string* why = nullptr) const;

    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};

} // namespace vantrel
