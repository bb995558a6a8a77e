/*
 * Builds the player over a fake drive list and four nice mocks, keeping a raw pointer to each
 * double before ownership moves into the player. It then gives the mocks successful default
 * answers, scans the drives and fills in the one track the tests play.
 */
#include "PlayerFixture.h"

namespace vantrel::testing {

PlayerTest::PlayerTest(std::vector<FakeDriveList::Drive> drives)
{
    auto list = std::make_unique<FakeDriveList>(std::move(drives));
    auto commandsMock = std::make_unique<NiceMock<MockDriveCommands>>();
    auto cdMock = std::make_unique<NiceMock<MockCdAudio>>();
    auto analogMock = std::make_unique<NiceMock<MockAnalogEngine>>();
    auto digitalMock = std::make_unique<NiceMock<MockDigitalEngine>>();
    // The pointers are taken before the moves below; the objects stay alive for as long as player
    // owns them.
    driveList = list.get();
    commands = commandsMock.get();
    cd = cdMock.get();
    analog = analogMock.get();
    digital = digitalMock.get();

    // Without these defaults the nice mocks return false, so every start, stop, pause, seek and
    // volume change would fail.
    ON_CALL(*digital, WaitIdle).WillByDefault(Return(true));
    ON_CALL(*digital, Start).WillByDefault(Return(true));
    ON_CALL(*digital, Stop).WillByDefault(Return(true));
    ON_CALL(*digital, Pause).WillByDefault(Return(true));
    ON_CALL(*digital, Resume).WillByDefault(Return(true));
    ON_CALL(*digital, Seek).WillByDefault(Return(true));
    ON_CALL(*digital, SetVolumes).WillByDefault(Return(true));
    ON_CALL(*digital, SetStereo).WillByDefault(Return(true));
    ON_CALL(*digital, SetSpeed).WillByDefault(Return(true));
    ON_CALL(*digital, SetReverse).WillByDefault(Return(true));
    ON_CALL(*analog, WaitIdle).WillByDefault(Return(true));
    ON_CALL(*analog, WaitThread).WillByDefault(Return(true));
    ON_CALL(*analog, Start).WillByDefault(Return(true));
    ON_CALL(*analog, Stop).WillByDefault(Return(true));
    ON_CALL(*analog, Seek).WillByDefault(Return(true));
    ON_CALL(*analog, SetVolumes).WillByDefault(Return(true));
    ON_CALL(*analog, SetStereo).WillByDefault(Return(true));
    // Open writes device id 7, the id the MCI tests expect in Play and Stop.
    ON_CALL(*cd, Open).WillByDefault([](const std::string&, std::uint32_t& id) {
        id = 7;
        return true;
    });
    ON_CALL(*cd, Play).WillByDefault(Return(true));
    ON_CALL(*cd, Stop).WillByDefault(Return(true));

    player = std::make_unique<TKsCdPlayer>(TKsCdPlayer::Engines{
        std::move(list), std::move(commandsMock), std::move(cdMock), std::move(analogMock), std::move(digitalMock)});
    // The drives are scanned here, so the tests can address D: as index 0 and G: as index 3.
    player->GetCdDrives();

    track.DriveLetter = "D:";
    track.AlbumTitle = "Album";
    track.Title = "Title";
    // At 75 frames a second, 0:02:00 is frame 150 and 3:00:00 is frame 13500, the range the
    // engines' SetDrive is expected to receive.
    track.StartAddress = TCdAddress{0, 0, 2, 0};
    track.EndAddress = TCdAddress{0, 3, 0, 0};
}

} // namespace vantrel::testing
