// The main settings file: every section and key the program keeps from one run to the
// next, with their defaults, read at start-up and written in full at exit. Values are
// plain data here; the application hands them to the player and the windows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/PlayerSettings.h"

namespace vantrel {

class TKsFastIniReader;
class TKsFastIniWriter;
class TKsCdPlayer;

// A font as the settings keep it: two sections, the font and its "\Style".
struct TFontSetting {
    int Charset = 0;
    std::string Name = "Arial";
    std::int64_t Size = 12;
    std::int32_t Color = 0;
    std::int64_t Pitch = 0; // 0 default, 1 variable, 2 fixed
    bool IsBold = false, IsItalic = false, IsUnderline = false, IsStrikeOut = false;
    bool operator==(const TFontSetting&) const = default;
};

struct TWindowPos {
    std::int64_t Top = 100, Left = 100;
    bool operator==(const TWindowPos&) const = default;
};

struct TWindowRect {
    std::int64_t Top, Left, Width, Height;
    bool operator==(const TWindowRect&) const = default;
};

// The colours the desktop gives windows; the defaults of the colour settings.
struct TSystemColors {
    std::int32_t WindowText = 0x000000;
    std::int32_t Window = 0xFFFFFF;
    std::int32_t Highlight = 0xD77800; // #0078D7
    std::int32_t HighlightText = 0xFFFFFF;
};

// What the defaults depend on.
struct TSettingsContext {
    std::string exeDir;       // the program's folder: language files
    std::string settingsDir;  // where the settings files and cdplayer.ini live
    std::string dataDir;      // where WAV files and pictures go by default
    bool japaneseLocale = false;
    int baseFontCharset = 0;  // the language's base font
    std::string baseFontName = "Arial";
    TSystemColors colors;
};

inline constexpr std::array<std::uint8_t, 16> kDefaultVolumeTable{0xFF, 0xE0, 0xC0, 0xA0, 0x80, 0x70, 0x60, 0x50,
                                                                   0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00};

struct TMainSettings {
    // LangFile
    std::string LangPath;
    // Form
    TWindowRect Form{100, 100, 330, 143};
    bool MultiInstance = false;
    std::int64_t Btn1 = 1, Btn2 = 2, Btn3 = 3;
    bool DispVol = false, DeEmph = true, StayOnTop = false;
    std::string BgBitMap;
    // Form\Color
    std::int32_t BgColor = 0x00E5AC, EnableColor = 0x000000, DisableColor = 0x00C896;
    std::vector<std::string> CustomColors{"ColorA=00E5AC", "ColorB=00C896"}; // "ColorX=BBGGRR"
    TFontSetting TitleFont{0, "Arial", 12, 0, 0, true};
    TWindowPos DesignDlg;
    TWindowRect ListForm{300, 100, 500, 250};
    std::int64_t ListItemHeight = 12;
    std::int64_t ColTitle = 100, ColArtist = 100, ColAlbum = 100, ColTime = 75, ColDrive = 50, ColTrackNo = 50;
    TFontSetting ListFont{0, "Arial", 10, 0, 0};
    TWindowRect LyricsForm{300, 100, 500, 250};
    TWindowPos LyrSettingDlg, LyrDesignDlg;
    // Lyrics
    std::string LyricsDir, AgLyricsDir;
    bool UseLyrics = true, LyricsAuto = true, AgStyle = true, AtMarkTag = false, UseOffset = false;
    std::int64_t LyricsOffset = 0;
    bool AutoScroll = true, AtFontName = false, AtCharset = true;
    std::int32_t LyrBgColor = 0, LyrSelectedBgColor = 0, LyrTextColor = 0, LyrSelectedTextColor = 0,
                 LyrAtMarkTagColor = 0, LyrAtMarkBgColor = 0;
    TFontSetting LyricsFont{0, "Arial", 12, 0, 0};
    TFontSetting AtTagFont{0, "Arial", 12, 0, 0};
    // Equalizer
    TWindowPos Equalizer;
    bool EqEnabled = false;
    std::string EqPreset;
    double EqDefaultQ = 3.0;
    bool EqCustomFQ = false;
    std::int64_t EqLevel = 100, EqBalance = 0; // read, never written
    // SpeedCtrl
    TWindowPos SpeedCtrl{200, 200};
    bool PreciseMode = false, CentMode = false;
    std::int64_t PreciseWidth = 385, CentWidth = 385;
    // CdgScreen
    TWindowRect CdgScreen{100, 100, 311, 227};
    bool CdgEnabled = true, RsEnabled = true, CdgSizeable = true, CdgEasyScroll = true, CdgStayOnTop = false;
    std::string BmpDir;
    TWindowPos PlayMethodDlg;
    bool AdvMode = false;
    // Access
    bool NoMci = false, NoAspi = false, NoSpti = false, AddNonLetteredDrives = true;
    // Volume
    bool UserDefVolAnalog = true;
    std::array<std::uint8_t, 16> DefVolA = kDefaultVolumeTable;
    bool UserDefVolDigital = true;
    std::array<std::uint8_t, 16> DefVolD = kDefaultVolumeTable;
    std::int64_t LVol = 0, RVol = 0;
    // Playback
    std::int64_t PlayOrder = 0;
    bool Repeat = false, Reverse = false;
    std::int64_t Stereo = 0, Speed = 0, MaxSpeed = 3, MinSpeed = -1, SpeedChangeInterval = 10, SpeedEx = 100000,
                 Priority = 0;
    bool DeEmphasize = true;
    std::int64_t InternalFormat = 1, OutputMode = 0;
    // WaveOut, DirectSound, Asio
    std::string WaveDevice = "0";
    std::int64_t WaveOutputFormat = 1;
    bool WaveOutputExtensible = false, Ac3PathThrough = false, Ac3Force48k = false;
    std::string DxDevice = "0";
    std::int64_t DxOutputFormat = 1;
    bool DxOutputExtensible = false;
    std::string AsioDevice = "0";
    std::int64_t AsioOutputFormat = 1, AsioBufSize = 3, AsioChShift = 0;
    bool AsioDirectMonitor = false;
    std::int64_t AsioPriority = 0;
    // Normalizer
    TWindowPos NormalizerDlg;
    bool NormEnabled = false;
    std::int64_t NormBlockSizeMilli = 50, NormAvgVolume = 50, NormCompRatio1 = 33, NormCompRatio2 = 0,
                 NormMaxComp = 180, NormGain = 150;
    bool NormAvgVolFromPeak = true;
    std::int64_t NormAvgVolFromVal = 10;
    bool NormModalDialog = true;
    TWindowPos CddbSettingDlg;
    // Database
    std::string DiscsTxt;
    bool SaveToDiscsTxt = false;
    std::string WinampCddb;
    bool WinampCddbSet = false; // the key was in the file
    TWindowPos EditForm, GenSettingDlg;
    // Tray
    bool TrayAlways = false, TrayAtRun = false, ClickTray = false;
    // Drive
    bool SaveSelected = false;
    std::string SelectedDrives;
    // Track
    bool AutoLoad = true, CheckDefault = true, AutoPlay = true, PermitDataTrk = false;
    std::int64_t TrkMin = 150;
    bool HdnTrkAsTrk0 = true;
    std::int64_t HdnTrkMin = 150;
    bool SelectInPause = true;
    // CdText
    bool CdTextEnable = true, CdText2ndLang = true;
    // DiskWriter
    bool DiskWriterEnable = false;
    std::string DiskWriterRootDir;
    std::int64_t DiskWriterOutputFormat = 1;
    bool DiskWriterOutputExtensible = false;
    TWindowPos DiscIdDlg{200, 200}, AboutDlg;
    // Showed
    bool ShowListForm = false, ShowLyricsForm = false, ShowEqualizer = false, ShowSpeedCtrl = false,
         ShowCdgScreen = false;
};

// Every value at its default for this context.
TMainSettings DefaultMainSettings(const TSettingsContext& context);

// The "LangFile" "Path" of the file, or the default language file of the context.
std::string ReadLanguagePath(const std::string& file, const TSettingsContext& context);

// Reads every section over the values in settings (a missing key keeps its value), then
// applies the read rules: a background picture that does not exist becomes "", the
// volume levels keep their low four bits, the default Q stays within 0..10.
void ReadMainSettings(TKsFastIniReader& reader, TMainSettings& settings);
// Writes every section in order (booleans as "True"/"False"); the caller saves.
void WriteMainSettings(TKsFastIniWriter& writer, const TMainSettings& settings);

// The two values read before any window exists.
struct TEarlySettings {
    bool atRun = false;
    bool multiInstance = false;
};
TEarlySettings ReadEarlySettings(const std::string& file);
// "MultiInstance" as the single-instance check reads it: "True", "1", "TRUE" (any case
// of "true") allow more copies; anything else does not.
bool MultiInstanceAllowed(const std::string& text);

// The values that belong to the player component: handed to it at start-up, taken back
// from it at exit. The device names stay in the settings; they pick the device index.
// The output settings the main settings name (devices found by name among this run's).
TOutputSettings OutputSettingsOf(const TMainSettings& settings);
// Back into the main settings; a device other than the one the settings name is stored
// by its name.
void TakeOutputSettings(const TOutputSettings& output, TMainSettings& settings);
void ApplyAccessSettings(const TMainSettings& settings, TKsCdPlayer& player);
void ApplyPlayerSettings(const TMainSettings& settings, TKsCdPlayer& player);
void TakePlayerSettings(const TKsCdPlayer& player, TMainSettings& settings);

} // namespace vantrel
