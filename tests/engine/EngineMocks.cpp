/*
 * Defaulted constructors and destructors for the four mock classes, whose definitions in
 * EngineMocks.h only declare them.
 */
#include "EngineMocks.h"

namespace vantrel::testing {

MockDriveCommands::MockDriveCommands() = default;
MockDriveCommands::~MockDriveCommands() = default;
MockCdAudio::MockCdAudio() = default;
MockCdAudio::~MockCdAudio() = default;
MockAnalogEngine::MockAnalogEngine() = default;
MockAnalogEngine::~MockAnalogEngine() = default;
MockDigitalEngine::MockDigitalEngine() = default;
MockDigitalEngine::~MockDigitalEngine() = default;

} // namespace vantrel::testing
