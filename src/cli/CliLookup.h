// The disc lookup as the command line runs it: the settings of the windowed program with
// --database and --winamp over them.
#pragma once

#include <map>
#include <string>

#include "session/DiscTitles.h"

namespace vantrel::cli {

struct CliLookup {
    TLookupSettings settings;
};

// options: the command's options ("--database", "--winamp" override the settings).
CliLookup LookupSettingsFromOptions(const std::map<std::string, std::string>& options);

} // namespace vantrel::cli
