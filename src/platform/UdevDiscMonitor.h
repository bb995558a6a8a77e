// Watches the system's optical drives through udev: a disc put in or taken out, and a
// drive that comes or goes, become the disc-change broadcast every player hears. A thread
// of its own waits on the udev socket; stopping it is prompt.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vantrel::platform {

class UdevDiscMonitor {
public:
    // letterOf maps a device node (/dev/srN) to its drive name ("E:"), or "" for a drive
    // the program does not list. Called on the monitor's thread.
    using LetterOf = std::function<std::string(const std::string& node)>;

    explicit UdevDiscMonitor(LetterOf letterOf);
    ~UdevDiscMonitor();
    UdevDiscMonitor(const UdevDiscMonitor&) = delete;
    UdevDiscMonitor& operator=(const UdevDiscMonitor&) = delete;

    // False when udev could not be reached (no monitor runs; nothing else changes).
    bool Running() const;

    // What one udev event means: +1 a disc arrived, -1 it left, 0 nothing for us.
    // action: "add", "change", "remove"; the properties as udev gives them.
    static int Meaning(const std::string& action, const std::function<std::string(const char*)>& property);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vantrel::platform
