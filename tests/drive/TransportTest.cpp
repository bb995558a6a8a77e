/*
 * Tests the SCSI transports against scripted and emulated devices. On the Linux generic SCSI path
 * it checks the timeout conversion, how the sg_io_hdr is built, and when a command counts as
 * succeeded. For the ASPI manager with virtual host adapters it checks forwarding, CHECK
 * CONDITION, aborting hung commands and shutting down while one is stuck. It also covers the
 * drive-letter path and finding drives in a fake sysfs tree. The hang tests wait on the fake
 * device's hanging event to know a command is stuck, then set its release event to let that
 * command end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "FakeScsiDevice.h"
#include "common/TempDir.h"
#include "common/TestDisc.h"
#include "drive/Aspi.h"
#include "drive/Spti.h"
#include "platform/ScsiGeneric.h"
#include "vdrive/drive/DriveOptions.h"
#include "vdrive/drive/EmulatedScsiDevice.h"

namespace vantrel {
namespace {

using testing::FakeScsiDevice;
using namespace std::chrono_literals;

// Milliseconds become whole seconds held to 1..108: anything under 1000 gives 1, and 108001 or
// more gives 108.
TEST(SptiTimeout, WholeSecondsBetweenOneAndOneHundredEight)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 1}, {500, 1}, {999, 1}, {1000, 1}, {3000, 3}, {15000, 15}, {108000, 108}, {108001, 108}, {200000, 108},
    };
    for (const auto& [ms, seconds] : cases)
        EXPECT_EQ(SptiTimeoutSeconds(ms), seconds) << ms;
}

TEST(SgIoHeader, IsBuiltForTheKernelExactly)
{
    // A READ CD for 25 sectors. The header must point at these same arrays and carry the
    // millisecond timeout unchanged.
    const std::uint8_t readCd[12] = {0xBE, 0, 0, 0, 0, 0x10, 0, 0, 25, 0x10, 0, 0};
    std::uint8_t buffer[25 * 2352];
    std::uint8_t sense[14];
    const sg_io_hdr_t in = platform::MakeSgIoHeader(readCd, 12, platform::SgDirection::In, buffer, sizeof buffer,
                                                    15000, sense);
    EXPECT_EQ(in.interface_id, 'S');
    EXPECT_EQ(in.dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(in.cmd_len, 12);
    EXPECT_EQ(in.cmdp, readCd);
    EXPECT_EQ(in.dxferp, buffer);
    EXPECT_EQ(in.dxfer_len, sizeof buffer);
    EXPECT_EQ(in.sbp, sense);
    EXPECT_EQ(in.mx_sb_len, 14);
    EXPECT_EQ(in.timeout, 15000u);
    EXPECT_EQ(in.iovec_count, 0);
    EXPECT_EQ(in.flags, 0u);

    const std::uint8_t modeSelect[6] = {0x15, 0x10, 0, 0, 12, 0};
    // The direction maps to the kernel's to-device and no-transfer constants. With no transfer,
    // the buffer pointer and length stay empty.
    const sg_io_hdr_t out = platform::MakeSgIoHeader(modeSelect, 6, platform::SgDirection::Out, buffer, 12, 3000, sense);
    EXPECT_EQ(out.dxfer_direction, SG_DXFER_TO_DEV);
    EXPECT_EQ(out.dxfer_len, 12u);
    const std::uint8_t ready[6] = {};
    const sg_io_hdr_t none = platform::MakeSgIoHeader(ready, 6, platform::SgDirection::None, nullptr, 0, 1000, sense);
    EXPECT_EQ(none.dxfer_direction, SG_DXFER_NONE);
    EXPECT_EQ(none.dxferp, nullptr);
    EXPECT_EQ(none.dxfer_len, 0u);
}

TEST(SgIo, AShortSectorReadFailsWhileAShortAnswerToAnAllocationLengthPasses)
{
    const std::uint8_t readCd[12] = {0xBE, 0, 0, 0, 0, 0x10, 0, 0, 2, 0x10, 0, 0};
    const std::uint8_t readCdda[12] = {0xD8, 0, 0, 0, 0x10, 0, 0, 0, 0, 2, 0, 0};
    const std::uint8_t read10[10] = {0x28, 0, 0, 0, 0x10, 0, 0, 0, 2, 0};
    const std::uint8_t readToc[10] = {0x43, 0x02, 0, 0, 0, 0, 0, 0x03, 0x24, 0};
    const std::uint8_t modeSelect[6] = {0x15, 0x10, 0, 0, 12, 0};
    std::uint8_t buffer[2 * 2352];
    std::uint8_t sense[14];
    struct Case {
        const char* what;
        const std::uint8_t* cdb;
        std::size_t cdbLength;
        platform::SgDirection direction;
        std::size_t length;
        int resid;
        unsigned char status;
        bool ok;
    };
    // resid is the count of bytes not transferred. Any shortfall fails a sector read or a MODE
    // SELECT, even a single byte. A READ TOC may answer with less than its allocation length.
    // Status 2 with SG_INFO_CHECK fails even a whole transfer.
    const Case cases[] = {
        {"whole READ CD", readCd, 12, platform::SgDirection::In, sizeof buffer, 0, 0, true},
        {"short READ CD", readCd, 12, platform::SgDirection::In, sizeof buffer, 2352, 0, false},
        {"READ CD one byte short", readCd, 12, platform::SgDirection::In, sizeof buffer, 1, 0, false},
        {"short READ CDDA", readCdda, 12, platform::SgDirection::In, sizeof buffer, 100, 0, false},
        {"short READ(10)", read10, 10, platform::SgDirection::In, sizeof buffer, 2048, 0, false},
        {"READ TOC answering less than asked", readToc, 10, platform::SgDirection::In, 804, 700, 0, true},
        {"short MODE SELECT", modeSelect, 6, platform::SgDirection::Out, 12, 4, 0, false},
        {"whole READ CD with CHECK CONDITION", readCd, 12, platform::SgDirection::In, sizeof buffer, 0, 2, false},
    };
    for (const Case& c : cases) {
        sg_io_hdr_t header =
            platform::MakeSgIoHeader(c.cdb, c.cdbLength, c.direction, buffer, c.length, 15000, sense);
        header.resid = c.resid;
        header.status = c.status;
        header.info = c.status ? SG_INFO_CHECK : SG_INFO_OK;
        EXPECT_EQ(platform::SgSucceeded(header), c.ok) << c.what;
    }
}

TEST(SgIo, AMissingDeviceFailsWithItsError)
{
    const std::uint8_t ready[6] = {};
    std::uint8_t sense[14] = {};
    // A node that does not exist fails with errno ENOENT, not with a SCSI status.
    const auto outcome = platform::SgExecutePath("/dev/vantrel-no-such-device", ready, 6, platform::SgDirection::None,
                                                 nullptr, 0, 1000, sense);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, ENOENT);
}

TEST(Aspi, CommandsReachTheDeviceAndCheckConditionFails)
{
    TAspiManager manager;
    auto adapter = std::make_unique<TVirtualHostAdapter>();
    FakeScsiDevice device;
    adapter->Add(&device);
    manager.AddAdapter(std::move(adapter));
    EXPECT_TRUE(manager.Load());
    // The high byte holds SS_COMP and the low byte holds the adapter count, here one.
    EXPECT_EQ(manager.SupportInfo(), (std::uint32_t{SS_COMP} << 8) | 1);

    TAspiTransport transport(manager);
    TKsCdRom drive;
    std::uint8_t answer[100] = {};
    const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 100, 0};
    ScsiSense sense;
    ASSERT_TRUE(transport.Execute(drive, {inquiry, 6, ScsiDirection::In, answer, sizeof answer}, sense));
    // The vendor starts at byte 8 of the INQUIRY answer, padded with spaces by the fake device.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer + 8), 7), "VANTREL");

    // The refusing fake reports sense key 5 with ASC 0x24, and both must reach the caller's sense
    // block.
    device.refuse = true;
    EXPECT_FALSE(transport.Execute(drive, {inquiry, 6, ScsiDirection::In, answer, sizeof answer}, sense));
    EXPECT_EQ(sense.Key(), 5);
    EXPECT_EQ(sense.Asc(), 0x24);

    // No device was added at target 3, and adapter 9 does not exist; both commands fail without
    // reaching the fake.
    drive.Target = 3;  // nothing there
    EXPECT_FALSE(transport.Execute(drive, {inquiry, 6, ScsiDirection::In, answer, sizeof answer}, sense));
    drive.HostAdapter = 9;  // no such adapter
    EXPECT_FALSE(transport.Execute(drive, {inquiry, 6, ScsiDirection::In, answer, sizeof answer}, sense));
}

TEST(Aspi, ACommandTheDriveNeverFinishesIsAbortedAfterTheWait)
{
    FakeScsiDevice device;
    device.hang = true;
    {
        // The manager waits 50 ms for a command before aborting it.
        TAspiManager manager(50ms);
        auto adapter = std::make_unique<TVirtualHostAdapter>();
        adapter->Add(&device);
        manager.AddAdapter(std::move(adapter));

        SrbExecScsiCmd srb;
        srb.flags = SRB_DIR_IN | SRB_EVENT_NOTIFY;
        std::uint8_t buffer[16] = {};
        srb.buffer = buffer;
        srb.bufferLength = sizeof buffer;
        srb.cdbLength = 6;
        srb.cdb[0] = 0x12;
        // Execute itself returns 0 and reports the abort through the SRB status.
        EXPECT_EQ(manager.Execute(srb), 0);
        EXPECT_EQ(srb.status, SS_ABORTED);
        ASSERT_TRUE(device.hanging.WaitFor(5s));
        device.release.Set();
        // Once released, the fake writes 0xEE into the buffer it was handed; the pause gives that
        // write time to happen before the check.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(buffer[0], 0) << "an aborted request's buffer is left alone";
    }  // the manager joins its worker, which has finished by now
    // The aborted command reached the device once and was not retried.
    EXPECT_EQ(device.commands.load(), 1);
}

TEST(Aspi, AHungCommandOnOneDriveDelaysNoOtherOnTheSameAdapter)
{
    FakeScsiDevice stuck, other;
    stuck.hang = true;
    TAspiManager manager;  // the full wait of 10 seconds
    auto adapter = std::make_unique<TVirtualHostAdapter>();
    adapter->Add(&stuck);
    adapter->Add(&other);
    manager.AddAdapter(std::move(adapter));
    TAspiTransport transport(manager);

    const std::uint8_t ready[6] = {};
    std::atomic<bool> firstReturned{false};
    bool firstOk = false;
    std::thread first([&] {
        ScsiSense sense;
        // An all-zero six-byte CDB on the default drive is the stuck command; target 1 on the same
        // adapter must still answer meanwhile.
        firstOk = transport.Execute(TKsCdRom{}, {ready, 6}, sense);
        firstReturned = true;
    });
    ASSERT_TRUE(stuck.hanging.WaitFor(5s));
    TKsCdRom second;
    second.Target = 1;
    std::uint8_t answer[100] = {};
    const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 100, 0};
    ScsiSense sense;
    EXPECT_TRUE(transport.Execute(second, {inquiry, 6, ScsiDirection::In, answer, sizeof answer}, sense))
        << "the other drive answers while the first one hangs";
    EXPECT_FALSE(firstReturned.load()) << "the hung command is still waited for";
    stuck.release.Set();
    first.join();
    EXPECT_TRUE(firstOk) << "released within the wait, it completes";
}

// Destroys the manager on another thread: whether that ended within the given time. The
// device is released afterwards either way, so that a manager that waits for it still ends.
bool DestroyedWithin(std::unique_ptr<TAspiManager>& manager, FakeScsiDevice* device, std::chrono::milliseconds limit)
{
    platform::Event destroyed(platform::Event::Reset::Manual);
    std::thread destroy([&] {
        manager.reset();
        destroyed.Set();
    });
    // The wait is timed before the release, so a manager that ends only when the device lets go
    // counts as too slow.
    const bool inTime = destroyed.WaitFor(limit);
    if (device)
        device->release.Set();
    // Joining in every case, in time or not, keeps the lambda's references to these locals valid.
    destroy.join();
    return inTime;
}

TEST(Aspi, ShuttingDownWithACommandStuckEndsWithinTheAbortTime)
{
    FakeScsiDevice device;
    device.hang = true;
    auto manager = std::make_unique<TAspiManager>(50ms);
    auto adapter = std::make_unique<TVirtualHostAdapter>();
    adapter->Add(&device);
    manager->AddAdapter(std::move(adapter));
    SrbExecScsiCmd srb;
    srb.cdbLength = 6;
    // The hanging fake never looks at the command, so an SRB with only a CDB length set is enough
    // to leave a command stuck.
    EXPECT_EQ(manager->Execute(srb), 0);
    EXPECT_EQ(srb.status, SS_ABORTED);
    // The fake's loop ends on release or on a stop request. Release comes only after the timing,
    // so ending within 5 s shows the manager asked the stuck command to stop.
    EXPECT_TRUE(DestroyedWithin(manager, &device, 5s)) << "the stuck command was never asked to stop";
}

TEST(Aspi, AnAbortedSlowReadOfTheEmulatedDriveEndsAndTheManagerShutsDown)
{
    testing::TempDir dir;
    vdrive::DriveOptions options;
    std::string error;
    // With delay=60000, the read below does not finish within the manager's 100 ms wait, so
    // Execute fails.
    ASSERT_TRUE(vdrive::ParseDriveOptions("delay=60000", options, error)) << error;
    vdrive::VirtualDrive drive(options);
    drive.Insert(testing::MakeTestDisc(dir, "disc\ntrack length=00:05:00\n"));
    vdrive::EmulatedScsiDevice device(drive);
    auto manager = std::make_unique<TAspiManager>(100ms);
    auto adapter = std::make_unique<TVirtualHostAdapter>();
    adapter->Add(&device);
    manager->AddAdapter(std::move(adapter));

    TAspiTransport transport(*manager);
    std::vector<std::uint8_t> sector(2352);
    // READ CD for one sector (count in byte 8) at sector 0, into a 2352-byte buffer.
    const std::uint8_t readCd[12] = {0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0x10, 0, 0};
    ScsiSense sense;
    EXPECT_FALSE(transport.Execute(TKsCdRom{}, {readCd, 12, ScsiDirection::In, sector.data(), sector.size()}, sense));
    // There is no device to release here, so a shutdown that ends in time means the delayed read
    // was cut short.
    EXPECT_TRUE(DestroyedWithin(manager, nullptr, 5s)) << "the aborted read still waits out its delay";
}

TEST(Spti, TheLetterPathFindsEmulatedDrivesAndFailsOnCheckCondition)
{
    FakeScsiDevice device;
    // There are no system drives and one emulated device that asks for no letter, and it receives
    // V:.
    TSptiTransport spti(AssignDriveLetters({}, {{&device, "", 0, 0}}));
    ASSERT_EQ(spti.Drives().size(), 1u);
    EXPECT_EQ(spti.Drives()[0].letter, "V:");
    EXPECT_TRUE(spti.Available());
    TKsCdRom drive;
    drive.DriveLetter = "V:";
    const std::uint8_t ready[6] = {};
    ScsiSense sense;
    EXPECT_TRUE(spti.Execute(drive, {ready, 6}, sense));
    device.refuse = true;
    EXPECT_FALSE(spti.Execute(drive, {ready, 6}, sense));
    EXPECT_EQ(sense.Key(), 5);
    // A letter with no drive behind it fails.
    drive.DriveLetter = "W:";
    EXPECT_FALSE(spti.Execute(drive, {ready, 6}, sense));
}

// A sysfs tree as the kernel lays it out for two optical drives on host 2.
class FakeSysfs {
public:
    // Type 5 is the SCSI peripheral type for CD/DVD drives. sg1 is a type-0 disk on host 3 with no
    // sr block node.
    FakeSysfs()
    {
        Device("sg0", "sr0", "2:0:0:0", "HL-DT-ST", "DVDRAM GH24NSD1", "LG00");
        Device("sg1", "", "3:0:0:0", "ATA", "DISK", "1.0", 0);
        Device("sg2", "sr1", "2:0:1:0", "HL-DT-ST", "DVDRAM GH24NSD1", "LG00");
    }
    std::string Root() const { return dir.Path().string(); }

private:
    void Device(const std::string& sg, const std::string& sr, const std::string& address, const std::string& vendor,
                const std::string& model, const std::string& rev, int type = 5)
    {
        const auto device = dir.Path() / "devices" / "pci0" / "host" / address;
        std::filesystem::create_directories(device);
        std::ofstream(device / "type") << type << "\n";
        // The vendor is written with trailing spaces, and the test expects it read back without
        // them.
        std::ofstream(device / "vendor") << vendor << "  \n";
        std::ofstream(device / "model") << model << "\n";
        std::ofstream(device / "rev") << rev << "\n";
        std::filesystem::create_directories(dir.Path() / "class" / "scsi_generic" / sg);
        // The generic node and the block node both link to the same device directory, so both can
        // be matched to one address.
        std::filesystem::create_directory_symlink(device, dir.Path() / "class" / "scsi_generic" / sg / "device");
        if (!sr.empty()) {
            std::filesystem::create_directories(dir.Path() / "block" / sr);
            std::filesystem::create_directory_symlink(device, dir.Path() / "block" / sr / "device");
        }
    }
    testing::TempDir dir;
};

TEST(Sysfs, DevicesAndLettersComeFromTheTree)
{
    FakeSysfs sysfs;
    const auto generic = platform::ListScsiGeneric(sysfs.Root());
    // All three generic nodes are listed, the type-0 disk included; only the two type-5 drives
    // count as optical.
    ASSERT_EQ(generic.size(), 3u);
    EXPECT_EQ(generic[0].node, "/dev/sg0");
    EXPECT_EQ(generic[2].address, (platform::ScsiAddress{2, 0, 1, 0}));
    EXPECT_EQ(generic[1].type, 0);
    const auto optical = platform::ListOpticalDrives(sysfs.Root());
    ASSERT_EQ(optical.size(), 2u);

    FakeScsiDevice a, b;
    // System drives take letters from D: in order, skipping the E: that emulated drive a asked
    // for. b asks for none and gets V:.
    const auto letters = AssignDriveLetters(optical, {{&a, "E:", 1, 0}, {&b, "", 1, 1}}, sysfs.Root());
    ASSERT_EQ(letters.size(), 4u);
    EXPECT_EQ(letters[0].letter, "D:");
    EXPECT_EQ(letters[0].node, "/dev/sr0");
    EXPECT_EQ(letters[0].vendor, "HL-DT-ST");
    EXPECT_EQ(letters[1].letter, "E:");
    EXPECT_EQ(letters[1].device, &a) << "an emulated drive keeps the letter it asked for";
    EXPECT_EQ(letters[2].letter, "F:");
    EXPECT_EQ(letters[2].address, (platform::ScsiAddress{2, 0, 1, 0}));
    EXPECT_EQ(letters[3].letter, "V:");

    TAspiManager manager;
    manager.AddSystemAdapters(sysfs.Root());
    // Hosts 2 and 3 each have one channel, giving two adapters; host 2's drives are targets 0 and
    // 1 of adapter 0.
    EXPECT_EQ(manager.SupportInfo() & 0xFF, 2u) << "one adapter per host and channel";
    EXPECT_EQ(manager.AdapterOf({2, 0, 1, 0}), 0);
    EXPECT_EQ(manager.AdapterOf({3, 0, 0, 0}), 1);
    int type = -1, targets = 0;
    // Target 1 of adapter 0 is the second drive, reported as type 5.
    EXPECT_EQ(manager.DeviceType(0, 1, 0, type), SS_COMP);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(manager.AdapterInquiry(0, targets), SS_COMP);
    EXPECT_EQ(targets, 2);
}

}  // namespace
}  // namespace vantrel
