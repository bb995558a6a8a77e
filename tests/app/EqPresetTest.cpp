// The equalizer presets, the speed rows and the play method values, without windows.
#include "app/EqPreset.h"
#include "app/PlayMethodValues.h"
#include "app/SpeedRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "session/DriveSession.h"
#include "session/Ripper.h"
#include "common/TempDir.h"
#include "dsp/Equalizer.h"
#include "engine/KsCdPlayer.h"
#include "vdrive/DiscMaker.h"

namespace vantrel {
namespace {

TEST(EqPresetTest, SavedPresetsLoadAsTheyWereWithOrWithoutCustomCentres)
{
    testing::TempDir dir;
    // FlatEqPreset(2.0f) gives every band Q 2.0; only band 3's centre and Q change below, so band
    // 0's Q shows whether the file's Q values were saved and read.
    TEqPreset p = FlatEqPreset(2.0f);
    p.Level = 10;
    p.Balance = -40;
    p.Gain = {30, -30, 1, 0, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -11};
    p.Freq[3] = 1250.0f;
    p.Q[3] = 0.7f;
    const std::string file = dir.File("My.equ");
    ASSERT_TRUE(SaveEqPreset(file, p, true));
    // The third argument is the Q used where the file gives none; with the custom flag the saved
    // 2.0 wins over it.
    const TEqPreset custom = LoadEqPreset(file, true, 3.0f);
    EXPECT_EQ(custom.Level, 10);
    EXPECT_EQ(custom.Balance, -40);
    EXPECT_EQ(custom.Gain, p.Gain);
    EXPECT_FLOAT_EQ(custom.Freq[3], 1250.0f);
    EXPECT_FLOAT_EQ(custom.Q[3], 0.7f);
    EXPECT_FLOAT_EQ(custom.Q[0], 2.0f);
    // Without the flag the centres and Q of the file are not read.
    const TEqPreset plain = LoadEqPreset(file, false, 3.0f);
    EXPECT_EQ(plain.Gain, p.Gain);
    EXPECT_EQ(plain.Freq, kEqDefaultFreqs);
    EXPECT_FLOAT_EQ(plain.Q[3], 3.0f);
    // Written without the flag, the file has no centre or Q keys.
    ASSERT_TRUE(SaveEqPreset(file, p, false));
    EXPECT_EQ(LoadEqPreset(file, true, 3.0f).Freq, kEqDefaultFreqs);
}

// A damaged preset reads as the nearest valid one: every value within the slider ranges
// and the equalizer's limits, defaults where nothing usable is written.
TEST(EqPresetTest, DamagedPresetFilesLoadAsTheNearestValidPreset)
{
    testing::TempDir dir;
    struct TCase {
        const char* text;
        int level, balance, gain0;
        float freq0, q0;
    };
    const float f0 = kEqDefaultFreqs[0];
    // Unparsable text, NaN and infinity fall back to defaults: 0 for Level, Balance and Gain, 3.0
    // for Q, the default centre for Freq. Numbers out of range are clamped: Level and Gain to ±30,
    // Balance to ±100, Freq between kMinFreq and 20000, and Q to at least kMinQ. The smallest
    // 64-bit integer for Gain0 also ends at -30.
    const TCase cases[] = {
        {"", 0, 0, 0, f0, 3.0f},
        {"[Equalizer]\r\n", 0, 0, 0, f0, 3.0f},
        {"[Equalizer]\r\nLevel=loud\r\nBalance=1e3\r\nGain0=+\r\nFreq0=abc\r\nQ0=\r\n", 0, 0, 0, f0, 3.0f},
        {"[Equalizer]\r\nLevel=nan\r\nGain0=inf\r\nFreq0=nan\r\nQ0=inf\r\n", 0, 0, 0, f0, 3.0f},
        {"[Equalizer]\r\nLevel=99999999999\r\nBalance=-500\r\nGain0=-9223372036854775808\r\n"
         "Freq0=1e30\r\nQ0=1e-30\r\n",
         30, -100, -30, 20000.0f, TBandEq::kMinQ},
        {"[Equalizer]\r\nLevel=-31\r\nBalance=101\r\nGain0=31\r\nFreq0=-5\r\nQ0=0\r\n", -30, 100, 30,
         TBandEq::kMinFreq, TBandEq::kMinQ},
        {"\xff\xfe garbage \x00\x01[[[\r\n", 0, 0, 0, f0, 3.0f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = dir.Write("Bad.equ", c.text);
        const TEqPreset p = LoadEqPreset(file, true, 3.0f);
        EXPECT_EQ(p.Level, c.level);
        EXPECT_EQ(p.Balance, c.balance);
        EXPECT_EQ(p.Gain[0], c.gain0);
        EXPECT_FLOAT_EQ(p.Freq[0], c.freq0);
        EXPECT_FLOAT_EQ(p.Q[0], c.q0);
        // What reaches the filter from it is finite.
        TBandEq band;
        ASSERT_TRUE(band.SetParams(EqStepsToFactor(p.Gain[0]), p.Q[0], p.Freq[0], 1.0f / 44100.0f));
        // Samples alternating between +30000 and -30000 form a loud signal at half the sample
        // rate; they are filtered in place, and every output must stay finite.
        float samples[256];
        for (int i = 0; i < 256; ++i)
            samples[i] = i % 2 ? 30000.0f : -30000.0f;
        band.Process(samples, samples, 256);
        for (const float v : samples)
            ASSERT_TRUE(std::isfinite(v));
    }
    // A missing file too; a default Q beyond the limits is held.
    EXPECT_EQ(LoadEqPreset(dir.File("none.equ"), true, 3.0f).Gain[5], 0);
    // A default Q of 0 is raised to kMinQ, the same lower limit that applies to a Q read from the
    // file.
    EXPECT_FLOAT_EQ(LoadEqPreset(dir.File("none.equ"), true, 0.0f).Q[5], TBandEq::kMinQ);
}

TEST(EqPresetTest, NamesLabelsAndSteps)
{
    testing::TempDir dir;
    std::filesystem::create_directories(dir.File("Presets"));
    // notes.txt lacks the .equ extension and must not be listed; names come back sorted and
    // without the extension.
    for (const char* f : {"Rock.equ", "Jazz.equ", "notes.txt"})
        dir.Write(std::string("Presets/") + f, "[Equalizer]\r\n");
    EXPECT_EQ(EqPresetNames(dir.File("Presets")), (std::vector<std::string>{"Jazz", "Rock"}));
    EXPECT_TRUE(EqPresetNames(dir.File("missing")).empty());
    for (const char* bad : {"", ".", "..", "../x", "a/b"})
        EXPECT_FALSE(ValidEqPresetName(bad)) << bad;
    EXPECT_TRUE(ValidEqPresetName("My preset"));

    // Labels add one decimal only when needed: 1000 gives 1k, 1250 gives 1.3k, 15999.9 gives 16k,
    // while 850.7 below a thousand is cut to 850.
    EXPECT_EQ(EqFreqLabel(8, 1000.0f), "1k");
    EXPECT_EQ(EqFreqLabel(14, 15999.9f), "16k");
    EXPECT_EQ(EqFreqLabel(8, 1250.0f), "1.3k");
    EXPECT_EQ(EqFreqLabel(8, 850.7f), "850");
    // One gain step is half a decibel, so 10 steps read +5.0; the factor follows 10^(dB/20),
    // giving 1.778 for +5 dB and 0.1778 for -15 dB.
    EXPECT_EQ(EqDbText(10), "+5.0");
    EXPECT_EQ(EqDbText(-30), "-15.0");
    EXPECT_EQ(EqDbText(0), "0.0");
    EXPECT_NEAR(EqStepsToFactor(10), 1.778, 1e-3);
    EXPECT_NEAR(EqStepsToFactor(-30), 0.1778, 1e-4);
}

TEST(SpeedRowsTest, RowsMapPositionsAndFactors)
{
    // Place 150 is 150%, but place 225 is 250% and place 250 is 300%, so the row's upper part
    // moves two percent per place; 2.51 falls to 225, factors past the row clamp to 50 and 300,
    // and text is padded to four characters.
    EXPECT_EQ(NormalRowPercent(250), 300);
    EXPECT_EQ(NormalRowPercent(150), 150);
    EXPECT_EQ(NormalRowPlace(2.51), 225);
    EXPECT_EQ(NormalRowText(225), "250%");
    EXPECT_EQ(NormalRowText(50), " 50%");
    EXPECT_EQ(NormalRowPlace(4.0), 300);
    EXPECT_EQ(NormalRowPlace(0.1), 50);
    // The fine row counts tenths of a percent: 1.2345 becomes 1234 and reads 123.4%.
    EXPECT_EQ(FineRowPlace(1.2345), 1234);
    EXPECT_EQ(FineRowText(1234), "123.4%");
    // The cent row is 1200 × log2 of the factor, rounded and held to ±1200: 1.5 gives 701.96, so
    // 702; 8.0 would give 3600 and is held at 1200.
    EXPECT_EQ(CentRowPlace(1.5), 702);
    EXPECT_EQ(CentRowPlace(0.5), -1200);
    EXPECT_EQ(CentRowPlace(8.0), 1200);
    EXPECT_EQ(CentRowPlace(1.0), 0);
    EXPECT_EQ(CentRowText(702), "+702");
    EXPECT_NEAR(CentRowFactor(1200), 2.0, 1e-12);
    // Known codes map to indexes 0 to 9; code 7, not among them, gets index 2, the same as code 0.
    const std::pair<int, int> presets[] = {{-2, 0}, {-1, 1}, {0, 2}, {1, 3}, {2, 4}, {3, 5},
                                           {4, 6},  {8, 7},  {255, 8}, {4095, 9}, {7, 2}};
    for (const auto& [code, index] : presets)
        EXPECT_EQ(SpeedPresetIndex(code), index) << code;
}

TEST(PlayMethodValuesTest, FrameCountsSpeedListsAndTypedRanges)
{
    struct TFrames {
        int readAtOnce, overlaps, compares, wantOverlaps, wantCompares;
    };
    // Overlaps are held below ReadAtOnce, and Compares between 1 and Overlaps: 10/12/0 becomes 9
    // and 1, 1/5/3 leaves room for neither, and 25/5/9 cuts Compares to 5.
    const TFrames frames[] = {{10, 12, 0, 9, 1}, {1, 5, 3, 0, 0}, {25, 5, 2, 5, 2}, {25, 5, 9, 5, 5}};
    for (const TFrames& f : frames) {
        TDriveSettings d;
        d.ReadAtOnce = static_cast<std::uint8_t>(f.readAtOnce);
        d.Overlaps = static_cast<std::uint8_t>(f.overlaps);
        d.Compares = static_cast<std::uint8_t>(f.compares);
        HoldFrameCounts(d);
        EXPECT_EQ(d.Overlaps, f.wantOverlaps) << f.readAtOnce << "/" << f.overlaps << "/" << f.compares;
        EXPECT_EQ(d.Compares, f.wantCompares) << f.readAtOnce << "/" << f.overlaps << "/" << f.compares;
    }
    // The step from 1x to 2x falls between 194 and 195, and 1764 reads 10x while 1800 reads 11x.
    EXPECT_EQ(ReadSpeedText(176), "1x ( 176KB )");
    EXPECT_EQ(ReadSpeedText(194), "1x ( 194KB )");
    EXPECT_EQ(ReadSpeedText(195), "2x ( 195KB )");
    EXPECT_EQ(ReadSpeedText(1764), "10x ( 1764KB )");
    EXPECT_EQ(ReadSpeedText(1800), "11x ( 1800KB )");
    const std::vector<std::uint32_t> list{176, 352, 705};
    // A wanted speed of 0 picks the last entry; otherwise the closest entry wins (400 is 48 from
    // 352 but 305 from 705), speeds above the list take its end, and an empty list gives -1.
    EXPECT_EQ(FindNearestSpeed(list, 0), 2);
    EXPECT_EQ(FindNearestSpeed(list, 352), 1);
    EXPECT_EQ(FindNearestSpeed(list, 400), 1);
    EXPECT_EQ(FindNearestSpeed(list, 9999), 2);
    EXPECT_EQ(FindNearestSpeed({}, 10), -1);

    const TValueRange* readAtOnce = FindValueRange("ReadAtOnceEdit");
    ASSERT_NE(readAtOnce, nullptr);
    // The ReadAtOnce edit takes whole numbers from 1 to 50, with surrounding spaces allowed;
    // trailing letters, exponents and numbers too large for any integer are refused.
    EXPECT_EQ(ParseInRange("50", *readAtOnce), 50);
    EXPECT_EQ(ParseInRange(" 1 ", *readAtOnce), 1);
    for (const char* bad : {"0", "51", "", "12a", "1e2", "99999999999999999999"})
        EXPECT_FALSE(ParseInRange(bad, *readAtOnce).has_value()) << bad;
    const TValueRange* offset = FindValueRange("TimeOffsetEdit");
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(ParseInRange("-10000", *offset), -10000);
    EXPECT_FALSE(ParseInRange("-10001", *offset).has_value());
}

// A drive's values handed to the player, written to Drive.ini and read back into a new
// player come back the same.
TEST(PlayMethodValuesTest, DriveValuesRoundTripThroughThePlayerAndDriveIni)
{
    testing::TempDir dir;
    vdrive::DiscPlan plan;
    std::string error, image;
    ASSERT_TRUE(vdrive::ParseDiscPlan("disc\ntrack length=00:01:00", plan, error)) << error;
    std::filesystem::create_directories(dir.File("disc"));
    ASSERT_TRUE(vdrive::MakeDisc(plan, dir.File("disc"), image, error)) << error;
    DriveSession session;
    ASSERT_TRUE(session.Open(image, "", error)) << error;
    auto player = MakePlayer(session);
    const int index = player->GetDriveIndex(session.ImageLetter());
    ASSERT_GE(index, 0);

    TDriveExtrasTable extras;
    // Take gathers the player's drive values and the extras entry into one record, and Give stores
    // them back, so a take after a give must equal what was given.
    TDrivePending d = TakeDrivePending(*player, index, extras[static_cast<std::size_t>(index)]);
    d.Drive.PlayMode = pmDigital;
    d.Drive.UseTimeOffset = true;
    d.Drive.TimeOffset = -77;
    d.Drive.ReadTocMode = 1;
    d.Drive.Bcd = true;
    d.Drive.PreGapMode = 2;
    d.Drive.PreGapMethod = 3;
    d.Drive.RipMethod = static_cast<RipMethods>(2);
    d.Drive.SubCodeMode = static_cast<SubCodeModes>(2);
    d.Drive.SyncHeadPos = true;
    d.Drive.MuteGap = true;
    d.Drive.CdgSyncEnabled = false;
    d.Drive.ReadAtOnce = 20;
    d.Drive.Overlaps = 7;
    d.Drive.Compares = 3;
    d.Drive.OffsetSamples = -588;
    d.Drive.Gain = 150;
    d.SpinUpTime = 4;
    d.SpinUpInterval = 33;
    d.Drive.UseNormalizer = false;
    d.Drive.ReadSpeedEnabled = true;
    d.Drive.ReadSpeed = 1411;
    d.Drive.BufLength = 750;
    d.Drive.NumBuffers = 6;
    GiveDrivePending(*player, index, d, extras[static_cast<std::size_t>(index)]);
    const TDrivePending taken = TakeDrivePending(*player, index, extras[static_cast<std::size_t>(index)]);
    EXPECT_EQ(taken, d);

    // A new player and extras table read from the written file must give the same record, so each
    // field set above has to survive a trip through Drive.ini.
    ASSERT_TRUE(WriteDriveIni(dir.File("Drive.ini"), *player, extras));
    auto again = MakePlayer(session);
    TDriveExtrasTable extrasAgain;
    ReadDriveIni(dir.File("Drive.ini"), *again, extrasAgain);
    EXPECT_EQ(TakeDrivePending(*again, index, extrasAgain[static_cast<std::size_t>(index)]), d);

    TOutputPending o;
    o.Output.WaveOutputFormat = 4;
    o.Output.WaveAc3Enabled = true;
    o.Output.DxOutputFormat = 2;
    o.Output.DxOutputExtensible = true;
    o.Output.AsioBufSize = 7;
    o.Output.AsioChShift = 2;
    o.Output.AsioDirectMonitor = true;
    o.AsioPriority = 3;
    GiveOutputPending(*player, o);
    EXPECT_EQ(TakeOutputPending(*player), o);
}

} // namespace
} // namespace vantrel
