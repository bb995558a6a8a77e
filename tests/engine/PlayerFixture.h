// A player component over test doubles: four drives of different abilities and one
// track on the first.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "EngineMocks.h"
#include "drive/TrackInfo.h"
#include "engine/KsCdPlayer.h"

namespace vantrel::testing {

using ::testing::NiceMock;
using ::testing::Return;

class PlayerTest : public ::testing::Test {
protected:
    // D: offers everything, E: SCSI through ASPI only, F: the CD-audio device only, G: nothing.
    PlayerTest()
        : PlayerTest({{"D:", true, true, true},
                      {"E:", false, true, false},
                      {"F:", true, false, false},
                      {"G:", false, false, false}})
    {
    }
    // Built in PlayerFixture.cpp, where the default answers of the mocks are set once.
    explicit PlayerTest(std::vector<FakeDriveList::Drive> drives);

    // Sets drive D:'s mode, makes the track current and starts it.
    bool StartOn(PlayModes mode)
    {
        player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PlayMode = mode; });
        player->SetCurrentTrack(&track);
        if (mode == pmMci)
            player->Open(0);
        return player->Play();
    }

    FakeDriveList* driveList = nullptr;
    MockDriveCommands* commands = nullptr;
    MockCdAudio* cd = nullptr;
    MockAnalogEngine* analog = nullptr;
    MockDigitalEngine* digital = nullptr;
    std::unique_ptr<TKsCdPlayer> player;
    TTrackInfo track;
};

} // namespace vantrel::testing
