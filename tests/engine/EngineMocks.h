// GoogleMock doubles of the parts below the player component. Their constructors and
// destructors live in EngineMocks.cpp, so that the code of every mocked method is made once
// there and not again in each test file that includes this header.
#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "engine/EngineInterfaces.h"

namespace vantrel::testing {

// A drive list with fixed drives: letter and which ways reach it.
class FakeDriveList : public ICdDriveList {
public:
    // One fake drive: the letter that Letter returns, and whether the CD-audio device, ASPI and
    // SPTI can each reach it, as MciAvail, AspiAvail and SptiAvail report.
    struct Drive {
        std::string letter;
        bool mci, aspi, spti;
    };
    // The drive list is fixed once built. The ASPI-loaded and SPTI-available flags default to true
    // and are reported as given, whatever the single drives say.
    explicit FakeDriveList(std::vector<Drive> drives, bool aspiLoaded = true, bool sptiAvailable = true)
        : drives_(std::move(drives)), aspiLoaded_(aspiLoaded), sptiAvailable_(sptiAvailable)
    {
    }
    // Only records the selector and the non-lettered flag, so a test can check how the player
    // scanned. The drive set never changes, and the result is always the fixed count.
    int Scan(int selector, bool addNonLettered) override
    {
        lastSelector = selector;
        lastAddNonLettered = addNonLettered;
        return Count();
    }
    int Count() const override { return static_cast<int>(drives_.size()); }
    // Index i follows the order of the vector given to the constructor; vector::at throws
    // std::out_of_range for any index outside 0 to Count() - 1 instead of reading past the end.
    std::string Letter(int i) const override { return drives_.at(i).letter; }
    bool MciAvail(int i) const override { return drives_.at(i).mci; }
    bool AspiAvail(int i) const override { return drives_.at(i).aspi; }
    bool SptiAvail(int i) const override { return drives_.at(i).spti; }
    bool AspiLoaded() const override { return aspiLoaded_; }
    bool SptiAvailable() const override { return sptiAvailable_; }

    // Hold -1 and false until Scan is first called.
    int lastSelector = -1;
    bool lastAddNonLettered = false;

private:
    std::vector<Drive> drives_;
    bool aspiLoaded_, sptiAvailable_;
};

// Every command takes a drive index and the Transport by which the drive is reached. Where no test
// sets an answer, gmock returns false or 0 and writes nothing to the TCdAddress, TCdToc or
// TQRecord out parameters.
class MockDriveCommands : public IDriveCommands {
public:
    MockDriveCommands();
    ~MockDriveCommands() override;
    MOCK_METHOD(bool, IsTrayLoaded, (int, Transport), (override));
    MOCK_METHOD(bool, EjectTray, (int, Transport), (override));
    MOCK_METHOD(bool, LoadTray, (int, Transport), (override));
    MOCK_METHOD(bool, PlayRange, (int, Transport, std::int64_t, std::int64_t), (override));
    MOCK_METHOD(bool, ReadTrackPosition, (int, Transport, TCdAddress&), (override));
    // Returns an int, not a bool; with no answer set it returns 0 and leaves the uint32_t buffer
    // untouched.
    MOCK_METHOD(int, GetReadSpeeds, (int, Transport, int, int, std::uint32_t*), (override));
    MOCK_METHOD(bool, ReadTocNormal, (int, Transport, TCdToc&), (override));
    MOCK_METHOD(bool, ReadTocAdvanced, (int, Transport, bool, TCdToc&), (override));
    MOCK_METHOD(bool, ReadCdText, (int, Transport, std::uint8_t*, std::size_t, std::size_t&), (override));
    MOCK_METHOD(bool, ReadQ, (int, Transport, int, std::int64_t, TQRecord&), (override));
    MOCK_METHOD(bool, LockTray, (int, Transport, bool), (override));
};

// Open hands back a uint32_t device id, and every later call takes that id except VolumeSerial,
// which takes a string. The fixture makes Open give id 7.
class MockCdAudio : public ICdAudio {
public:
    MockCdAudio();
    ~MockCdAudio() override;
    MOCK_METHOD(bool, Open, (const std::string&, std::uint32_t&), (override));
    MOCK_METHOD(bool, Close, (std::uint32_t), (override));
    MOCK_METHOD(bool, SetTimeFormatMsf, (std::uint32_t), (override));
    // The tests expect the player's own Window() here, the same window through which they post and
    // pump the device's notify codes.
    MOCK_METHOD(bool, Play, (std::uint32_t, TCdAddress, TCdAddress, platform::MessageWindow*), (override));
    MOCK_METHOD(bool, Stop, (std::uint32_t), (override));
    MOCK_METHOD(bool, Position, (std::uint32_t, TCdAddress&), (override));
    MOCK_METHOD(bool, IsDoorOpen, (std::uint32_t, bool&), (override));
    MOCK_METHOD(bool, SetDoor, (std::uint32_t, bool), (override));
    MOCK_METHOD(bool, MediaIdentity, (std::uint32_t, std::string&), (override));
    MOCK_METHOD(bool, TrackCount, (std::uint32_t, int&), (override));
    MOCK_METHOD(bool, TrackStart, (std::uint32_t, int, TCdAddress&), (override));
    MOCK_METHOD(bool, TrackLength, (std::uint32_t, int, TCdAddress&), (override));
    MOCK_METHOD(bool, TrackIsAudio, (std::uint32_t, int, bool&), (override));
    MOCK_METHOD(std::uint32_t, VolumeSerial, (const std::string&), (override));
};

// Stop takes a bool: the tests expect true for a plain stop and false when a new play on the same
// drive follows.
class MockAnalogEngine : public IAnalogEngine {
public:
    MockAnalogEngine();
    ~MockAnalogEngine() override;
    // No callback ever runs through this mock; the tests call TKsCdPlayer::DcdInProc themselves,
    // with the player as its last argument.
    MOCK_METHOD(bool, SetNotify, (TDcdNotify, void*), (override));
    MOCK_METHOD(bool, SetCdg, (bool), (override));
    MOCK_METHOD(bool, SetFirstWait, (std::uint32_t), (override));
    MOCK_METHOD(bool, SetInterval, (std::uint32_t), (override));
    MOCK_METHOD(bool, SetCdgReadAtOnce, (std::uint32_t), (override));
    MOCK_METHOD(bool, SetCdgDispAtOnce, (std::uint32_t), (override));
    MOCK_METHOD(bool, SetModeCmdType, (std::int32_t), (override));
    MOCK_METHOD(bool, SetDrive, (int, Transport, std::int64_t, std::int64_t), (override));
    MOCK_METHOD(bool, SetSwap, (bool), (override));
    // Volumes are byte steps here, while the digital engine's SetVolumes takes floats.
    MOCK_METHOD(bool, SetVolumes, (std::uint8_t, std::uint8_t), (override));
    MOCK_METHOD(bool, SetStereo, (StereoModes), (override));
    MOCK_METHOD(bool, Start, (), (override));
    MOCK_METHOD(bool, Stop, (bool), (override));
    MOCK_METHOD(bool, Pause, (), (override));
    MOCK_METHOD(bool, Resume, (), (override));
    MOCK_METHOD(bool, Seek, (std::int64_t), (override));
    MOCK_METHOD(bool, WaitIdle, (), (override));
    MOCK_METHOD(bool, WaitThread, (std::uint32_t), (override));
};

// A digital start makes many setter calls before Start; the tests pin SetDrive, SetMinFrame,
// SetMaxFrame, SetOutputKind, SetOutputFormat, SetInternalFormat, SetOverlaps, SetDeEmphasis and
// SetFileName.
class MockDigitalEngine : public IDigitalEngine {
public:
    MockDigitalEngine();
    ~MockDigitalEngine() override;
    MOCK_METHOD(bool, SetNotify, (TDcdNotify, void*), (override));
    MOCK_METHOD(bool, SetOutputKind, (int), (override));
    MOCK_METHOD(bool, SetDevice, (std::uint32_t), (override));
    MOCK_METHOD(bool, SetFileName, (const std::string&), (override));
    MOCK_METHOD(bool, SetDiskFiles, (const TDiskFiles&), (override));
    MOCK_METHOD(bool, SetInternalFormat, (int), (override));
    MOCK_METHOD(bool, SetOutputFormat, (int, bool), (override));
    MOCK_METHOD(bool, SetAc3, (bool, bool), (override));
    MOCK_METHOD(bool, SetAsio, (int, int, int, bool), (override));
    MOCK_METHOD(bool, SetBuffers, (std::uint32_t, std::uint8_t), (override));
    MOCK_METHOD(bool, SetPriority, (int), (override));
    MOCK_METHOD(bool, SetRipMethod, (RipMethods), (override));
    MOCK_METHOD(bool, SetSubCodeMode, (SubCodeModes), (override));
    MOCK_METHOD(bool, SetSyncHeadPos, (bool), (override));
    MOCK_METHOD(bool, SetMuteGap, (bool), (override));
    MOCK_METHOD(bool, SetReadAtOnce, (std::uint8_t), (override));
    MOCK_METHOD(bool, SetOverlaps, (std::uint8_t, std::uint8_t), (override));
    MOCK_METHOD(bool, SetOffset, (std::int32_t), (override));
    MOCK_METHOD(bool, SetMinFrame, (std::int64_t), (override));
    MOCK_METHOD(bool, SetMaxFrame, (std::int64_t), (override));
    MOCK_METHOD(bool, SetReadSpeedEnabled, (bool), (override));
    MOCK_METHOD(bool, SetReadSpeed, (std::uint32_t), (override));
    MOCK_METHOD(bool, SetWaitTime, (std::uint32_t), (override));
    MOCK_METHOD(bool, SetSpinUpTime, (std::int32_t), (override));
    MOCK_METHOD(bool, SetModeCmdType, (std::int32_t), (override));
    MOCK_METHOD(bool, SetCdg, (bool), (override));
    MOCK_METHOD(bool, SetRs, (bool), (override));
    MOCK_METHOD(bool, SetCdgSync, (bool), (override));
    MOCK_METHOD(bool, SetCdgSyncOffset, (std::uint8_t), (override));
    // Same signature as the analog SetDrive; for D: the tests expect drive 0, Transport::Aspi and
    // frames 150 to 13500.
    MOCK_METHOD(bool, SetDrive, (int, Transport, std::int64_t, std::int64_t), (override));
    MOCK_METHOD(bool, SetGain, (std::int32_t), (override));
    MOCK_METHOD(bool, SetDeEmphasis, (bool), (override));
    MOCK_METHOD(bool, SetVolumes, (float, float), (override));
    MOCK_METHOD(bool, SetNormalizer, (const TNormParams&), (override));
    MOCK_METHOD(bool, SetSpeedEx, (double), (override));
    MOCK_METHOD(bool, SetRandomSpeed, (int, int, int), (override));
    // Where no test sets an answer, the getters return 0, 0.0 or false.
    MOCK_METHOD(float, GetEqLevel, (), (override));
    MOCK_METHOD(bool, SetEqLevel, (float), (override));
    MOCK_METHOD(int, GetEqBalance, (), (override));
    MOCK_METHOD(bool, SetEqBalance, (int), (override));
    MOCK_METHOD(bool, SetEqParams, (int, float, float, float), (override));
    MOCK_METHOD(bool, GetEqEnabled, (), (override));
    MOCK_METHOD(bool, SetEqEnabled, (bool), (override));
    MOCK_METHOD(bool, Start, (), (override));
    MOCK_METHOD(bool, Stop, (), (override));
    MOCK_METHOD(bool, Pause, (), (override));
    MOCK_METHOD(bool, Resume, (), (override));
    MOCK_METHOD(bool, Seek, (std::int64_t), (override));
    MOCK_METHOD(bool, SetStereo, (StereoModes), (override));
    MOCK_METHOD(bool, SetSpeed, (int), (override));
    MOCK_METHOD(bool, SetReverse, (bool), (override));
    // Unlike the analog WaitIdle, this one takes a uint32_t; the fixture makes both return true.
    MOCK_METHOD(bool, WaitIdle, (std::uint32_t), (override));
};

} // namespace vantrel::testing
