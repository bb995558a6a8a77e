/*
 * Checks two parts of disc-change handling. UdevDiscMonitor::Meaning turns a udev action plus its
 * properties into 1 for an arrival, -1 for a removal or 0 for no event. BroadcastDiscChange sends
 * WM_DEVICECHANGE only to windows that have a live DeviceChangeListener. Meaning reads the
 * properties through a lookup callable, and each window's messages are collected by pumping it.
 */
#include "platform/DeviceBroadcast.h"
#include "platform/Message.h"
#include "platform/MessageWindow.h"
#include "platform/UdevDiscMonitor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vantrel::platform {
namespace {

TEST(UdevDiscMonitor, EventsOfOpticalDrivesBecomeArrivalsAndRemovals)
{
    struct Case {
        const char* name;
        const char* action;
        std::map<std::string, std::string> properties;
        // Compared with Meaning's result: 1 an arrival, -1 a removal, 0 no event.
        int meaning;
    };
    const Case cases[] = {
        {"a disc put in", "change", {{"ID_CDROM", "1"}, {"DISK_MEDIA_CHANGE", "1"}, {"ID_CDROM_MEDIA", "1"}}, 1},
        {"a disc taken out", "change", {{"ID_CDROM", "1"}, {"DISK_MEDIA_CHANGE", "1"}}, -1},
        {"the eject button", "change", {{"ID_CDROM", "1"}, {"DISK_EJECT_REQUEST", "1"}, {"ID_CDROM_MEDIA", "1"}}, -1},
        {"a drive with a disc plugged in", "add", {{"ID_CDROM", "1"}, {"ID_CDROM_MEDIA", "1"}}, 1},
        {"an empty drive plugged in", "add", {{"ID_CDROM", "1"}}, 0},
        {"a drive unplugged", "remove", {{"ID_CDROM", "1"}}, -1},
        {"another change of the drive", "change", {{"ID_CDROM", "1"}, {"ID_CDROM_MEDIA", "1"}}, 0},
        {"a hard disk", "change", {{"DISK_MEDIA_CHANGE", "1"}}, 0},
    };
    for (const Case& c : cases) {
        // Meaning gets properties through this callable, and a property the case lacks reads as an
        // empty string.
        const auto property = [&](const char* name) {
            const auto found = c.properties.find(name);
            return found == c.properties.end() ? std::string() : found->second;
        };
        EXPECT_EQ(UdevDiscMonitor::Meaning(c.action, property), c.meaning) << c.name;
    }
}

TEST(DeviceBroadcast, ADiscChangeReachesTheListeningWindowsOnly)
{
    std::vector<Message> heard, unheard;
    MessageWindow listening([&](const Message& m) { heard.push_back(m); });
    MessageWindow deaf([&](const Message& m) { unheard.push_back(m); });
    {
        // The listener registers the window only for this block, so the last broadcast below
        // reaches nobody.
        DeviceChangeListener listener(listening);
        EXPECT_TRUE(BroadcastDiscChange("E:", true));
        EXPECT_TRUE(BroadcastDiscChange("c:", false));
        // "1:" is refused with false, while a lowercase letter such as "c:" is accepted.
        EXPECT_FALSE(BroadcastDiscChange("1:", true));
        listening.Pump();
        deaf.Pump();
    }
    // The broadcast still reports true, yet heard stays at two messages.
    EXPECT_TRUE(BroadcastDiscChange("E:", true)); // nobody listens any more
    listening.Pump();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(unheard.empty());
    EXPECT_EQ(heard[0].msg, WM_DEVICECHANGE);
    EXPECT_EQ(heard[0].wParam, DBT_DEVICEARRIVAL);
    EXPECT_EQ(BroadcastDeviceType(heard[0].lParam), DBT_DEVTYP_VOLUME);
    // The unit mask has one bit per drive letter counted from A: E is bit 4 and C is bit 2.
    EXPECT_EQ(BroadcastUnitMask(heard[0].lParam), 1u << 4);
    EXPECT_EQ(heard[1].wParam, DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(BroadcastUnitMask(heard[1].lParam), 1u << 2);
}

} // namespace
} // namespace vantrel::platform
