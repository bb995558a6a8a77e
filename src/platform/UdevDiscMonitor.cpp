/*
 * Watches optical drives through libudev, loaded on first use through LoadedApi. Impl's
 * constructor builds a udev context, a netlink monitor filtered to block disks and an eventfd, and
 * starts a thread only if every step worked; otherwise Running reports false. The thread polls the
 * monitor and the eventfd, classifies each event with Meaning, maps the node to a drive name with
 * letterOf_ and broadcasts the change. The destructor signals the eventfd, joins the thread, then
 * releases the monitor and context.
 */
#include "platform/UdevDiscMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/DeviceBroadcast.h"
#include "platform/SharedLibrary.h"

namespace vantrel::platform {

// Order matters: a device that is not a CD drive gives 0 before any action is looked at. "remove"
// gives -1 whether or not media is reported, and "add" gives +1 only with media. A "change" with
// ID_CDROM_MEDIA=1 and DISK_EJECT_REQUEST=1 gives -1, because the eject request overrides the
// media flag.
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
    // Any other action, or a "change" with neither property set, means nothing here.
    return 0;
}

namespace {

// libudev, loaded when a monitor is first made: only machines with drives of their own
// watch them, and loading it with every program start cost part of the start.
#define VANTREL_UDEV_FUNCTIONS(X)                                                                           \
    X(udev_device_get_action) X(udev_device_get_devnode) X(udev_device_get_property_value)                  \
    X(udev_device_unref) X(udev_monitor_enable_receiving) X(udev_monitor_filter_add_match_subsystem_devtype) \
    X(udev_monitor_get_fd) X(udev_monitor_new_from_netlink) X(udev_monitor_receive_device) X(udev_monitor_unref) \
    X(udev_new) X(udev_unref)

VANTREL_LIBRARY_TABLE(TUdevApi, VANTREL_UDEV_FUNCTIONS);

const TUdevApi& Udev()
{
    return LoadedApi<TUdevApi>("libudev.so.1");
}

} // namespace

class UdevDiscMonitor::Impl {
public:
    explicit Impl(LetterOf letterOf) : letterOf_(std::move(letterOf))
    {
        // Each early return leaves the thread unstarted, so the destructor frees only the
        // resources that were made, each checked on its own.
        if (!Udev().loaded)
            return;
        udev_ = Udev().udev_new();
        if (!udev_)
            return;
        monitor_ = Udev().udev_monitor_new_from_netlink(udev_, "udev");
        // The destructor writes to this eventfd to wake the poll in Run and stop the thread.
        stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (!monitor_ || stop_ < 0 || Udev().udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", "disk") < 0 ||
            Udev().udev_monitor_enable_receiving(monitor_) < 0)
            return;
        thread_ = std::thread([this] { Run(); });
    }

    ~Impl()
    {
        // The thread has to be joined before the monitor is unreferenced, because Run still uses
        // monitor_.
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(stop_, &one, sizeof one);
            thread_.join();
        }
        if (stop_ >= 0)
            ::close(stop_);
        if (monitor_)
            Udev().udev_monitor_unref(monitor_);
        if (udev_)
            Udev().udev_unref(udev_);
    }

    bool Running() const { return thread_.joinable(); }

private:
    void Run()
    {
        pollfd fds[2] = {{Udev().udev_monitor_get_fd(monitor_), POLLIN, 0}, {stop_, POLLIN, 0}};
        for (;;) {
            // A failed poll, such as one interrupted by a signal, is simply retried; it waits with
            // no timeout.
            if (::poll(fds, 2, -1) < 0)
                continue;
            // The stop signal is checked before any device is received, so it wins even while udev
            // events are still pending.
            if (fds[1].revents)
                return;
            udev_device* device = Udev().udev_monitor_receive_device(monitor_);
            if (!device)
                continue;
            const char* action = Udev().udev_device_get_action(device);
            const char* node = Udev().udev_device_get_devnode(device);
            // A null action becomes an empty string, which Meaning answers with 0; a missing
            // property reads as an empty string.
            const int meaning = Meaning(action ? action : "", [device](const char* name) {
                const char* value = Udev().udev_device_get_property_value(device, name);
                return std::string(value ? value : "");
            });
            // Events are skipped when the device has no node or when letterOf_ does not list the
            // drive.
            if (meaning != 0 && node) {
                const std::string letter = letterOf_(node);
                if (!letter.empty())
                    BroadcastDiscChange(letter, meaning > 0);
            }
            Udev().udev_device_unref(device);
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
