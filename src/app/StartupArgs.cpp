/*
 * Reads the command line into TStartupArgs, stopping at the first unusable argument with its error
 * text. Also splits a track file path into its drive and track number.
 */
#include "app/StartupArgs.h"

#include "support/TextUtils.h"

namespace vantrel {

TStartupArgs ParseStartupArgs(const std::vector<std::string>& args)
{
    TStartupArgs out;
    // Flags seen before an error are kept. Anything not starting with "--", except "-h", counts as
    // the track file.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--image" || a == "--drive-option") {
            if (!hasValue) {
                out.error = a + " needs a value";
                return out;
            }
            (a == "--image" ? out.image : out.driveOption) = args[++i];
        } else if (a.starts_with("--")) {
            out.error = "unknown option " + a;
            return out;
        } else if (out.trackFile.empty()) {
            out.trackFile = a;
        } else {
            out.error = "only one track file may be given";
            return out;
        }
    }
    return out;
}

TTrackFileRef ParseTrackFile(const std::string& path)
{
    TTrackFileRef ref;
    const std::size_t colon = path.find(':');
    // The drive runs through the first colon, so "D:\Track05.cda" gives "D:".
    if (colon != std::string::npos)
        ref.drive = path.substr(0, colon + 1);
    const std::size_t slash = path.find_last_of("\\/");
    // With no slash or backslash, the name starts after the colon, or at the start when there is
    // none.
    std::string name = path.substr(slash == std::string::npos ? (colon == std::string::npos ? 0 : colon + 1) : slash + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.resize(dot);
    if (name.size() > 5)
        if (const auto number = ParseDecimal(name.substr(5)); number && *number >= 0 && *number <= 99)
            ref.track = static_cast<int>(*number);
    return ref;
}

} // namespace vantrel
