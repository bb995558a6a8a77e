#include "platform/UdevDiscMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

#include "platform/DeviceBroadcast.h"

namespace vantrel::platform {

int UdevDiscMonitor::Meaning(const std::string& action, const std::function<std::string(const char*)>& property)
{
    if (property("ID_CDROM") != "1")
        return 0;
    const bool hasMedia = property("ID_CDROM_MEDIA") == "1";
    if (action == "remove")
        return -1;
    if (action == "add")
        return hasMedia ? 1 : 0;
    // A media change shows as "change" with DISK_MEDIA_CHANGE, or an eject request.
    if (action == "change" && (property("DISK_MEDIA_CHANGE") == "1" || property("DISK_EJECT_REQUEST") == "1"))
        return hasMedia && property("DISK_EJECT_REQUEST") != "1" ? 1 : -1;
    return 0;
}

class UdevDiscMonitor::Impl {
public:
    explicit Impl(LetterOf letterOf) : letterOf_(std::move(letterOf))
    {
        udev_ = udev_new();
        if (!udev_)
            return;
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (!monitor_ || stop_ < 0 || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", "disk") < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0)
            return;
        thread_ = std::thread([this] { Run(); });
    }

    ~Impl()
    {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(stop_, &one, sizeof one);
            thread_.join();
        }
        if (stop_ >= 0)
            ::close(stop_);
        if (monitor_)
            udev_monitor_unref(monitor_);
        if (udev_)
            udev_unref(udev_);
    }

    bool Running() const { return thread_.joinable(); }

private:
    void Run()
    {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stop_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                return;
            udev_device* device = udev_monitor_receive_device(monitor_);
            if (!device)
                continue;
            const char* action = udev_device_get_action(device);
            const char* node = udev_device_get_devnode(device);
            const int meaning = Meaning(action ? action : "", [device](const char* name) {
                const char* value = udev_device_get_property_value(device, name);
                return std::string(value ? value : "");
            });
            if (meaning != 0 && node) {
                const std::string letter = letterOf_(node);
                if (!letter.empty())
                    BroadcastDiscChange(letter, meaning > 0);
            }
            udev_device_unref(device);
        }
    }

    LetterOf letterOf_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int stop_ = -1;
    std::thread thread_;
};

UdevDiscMonitor::UdevDiscMonitor(LetterOf letterOf) : impl_(std::make_unique<Impl>(std::move(letterOf))) {}
UdevDiscMonitor::~UdevDiscMonitor() = default;

bool UdevDiscMonitor::Running() const
{
    return impl_->Running();
}

} // namespace vantrel::platform
