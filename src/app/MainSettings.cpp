/*
 * Describes the main settings file once, as a single walk over every section and key, and runs
 * that walk both to read into TMainSettings and to write from it. The read and write directions
 * therefore share key names and order. Around the walk sit the defaults built from the running
 * environment and the early readers, which open the file for one or two keys. It also holds the
 * bridge between the settings and the player engine. Output devices are stored by name and turned
 * into this run's indexes and back. Equaliser, volume, speed, output and normaliser state is
 * pushed into the engine or taken back from it for saving.
 */
#include "app/MainSettings.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/IniVisitors.h"
#include "app/LanguageTexts.h"
#include "engine/KsCdPlayer.h"
#include "support/KsFastIniReader.h"
#include "support/KsFastIniWriter.h"
#include "support/TextUtils.h"

namespace vantrel {

namespace {

// An empty folder yields the bare name rather than a path. Otherwise std::filesystem adds the
// platform separator, so on a slash-separated system folder "data" and name "Bmp" give "data/Bmp".
std::string Join(const std::string& folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    return (std::filesystem::path(folder) / name).string();
}

using Reading = TIniReading;
using Writing = TIniWriting;

// Opens its own section, so keys visited after a VisitPos call in Visit belong to that dialog's
// section, as Equalizer's Enabled and Preset do.
template <class V, class S> void VisitPos(V& v, std::string_view section, S& pos)
{
    v.Section(section);
    v.Int("Top", pos.Top);
    v.Int("Left", pos.Left);
}

// Opens no section; the four keys go into whichever section is open.
template <class V, class R> void VisitRect(V& v, R& rect)
{
    v.Int("Top", rect.Top);
    v.Int("Left", rect.Left);
    v.Int("Width", rect.Width);
    v.Int("Height", rect.Height);
}

// Each font uses two sections: the base name holds charset, name, size, optional colour and pitch,
// and name\\Style holds the four style flags. For example, "LyricsFont" is followed by
// "LyricsFont\\Style". The style section stays open afterwards.
template <class V, class F> void VisitFont(V& v, std::string_view name, F& font, bool withColor)
{
    v.Section(name);
    v.Charset("Charset", font.Charset);
    v.String("Name", font.Name);
    v.Int("Size", font.Size);
    if (withColor)
        v.Color("Color", font.Color);
    v.Int("Pitch", font.Pitch);
    v.Section(std::string(name) + "\\Style");
    v.Bool("IsBold", font.IsBold);
    v.Bool("IsItalic", font.IsItalic);
    v.Bool("IsUnderline", font.IsUnderline);
    v.Bool("IsStrikeOut", font.IsStrikeOut);
}

template <class V, class T> void VisitVolumeTable(V& v, const char* format, T& table)
{
    // Visits sixteen keys built from the format with the index printed at least two digits wide:
    // "DefVolA%.2d" gives DefVolA00 through DefVolA15. The 16-byte buffer holds these names and
    // their terminator; snprintf would cut anything longer.
    for (int n = 0; n < 16; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, format, n);
        v.HexByte(key, table[n]);
    }
}

// Every section and key in the order they are written. S is TMainSettings, const or not.
template <class V, class S> void Visit(V& v, S& s)
{
    // Reading and writing share this walk, so adding a key here once makes it both loaded and
    // saved. A key placed after a VisitPos or VisitFont call belongs to the section that call left
    // open.
    v.Section("LangFile");
    v.String("Path", s.LangPath);

    v.Section("Form");
    VisitRect(v, s.Form);
    v.Bool("MultiInstance", s.MultiInstance);
    v.Int("Btn1", s.Btn1);
    v.Int("Btn2", s.Btn2);
    v.Int("Btn3", s.Btn3);
    v.Bool("DispVol", s.DispVol);
    v.Bool("DeEmph", s.DeEmph);
    v.Bool("StayOnTop", s.StayOnTop);
    v.String("BgBitMap", s.BgBitMap);

    v.Section("Form\\Color");
    v.Color("Bg", s.BgColor);
    v.Color("Enable", s.EnableColor);
    v.Color("Disable", s.DisableColor);
    v.CustomColors(s.CustomColors);

    VisitFont(v, "Font", s.TitleFont, true);
    VisitPos(v, "DesignDlg", s.DesignDlg);

    v.Section("ListForm");
    VisitRect(v, s.ListForm);
    v.Int("ListItemHeight", s.ListItemHeight);
    v.Section("ColumnWidth");
    v.Int("Title", s.ColTitle);
    v.Int("Artist", s.ColArtist);
    v.Int("Album", s.ColAlbum);
    v.Int("Time", s.ColTime);
    v.Int("Drive", s.ColDrive);
    v.Int("TrackNo", s.ColTrackNo);
    VisitFont(v, "ListFont", s.ListFont, true);

    v.Section("LyricsForm");
    VisitRect(v, s.LyricsForm);
    VisitPos(v, "LyrSettingDlg", s.LyrSettingDlg);
    VisitPos(v, "LyrDesignDlg", s.LyrDesignDlg);

    v.Section("Lyrics");
    v.String("LyricsDir", s.LyricsDir);
    v.String("AgLyricsDir", s.AgLyricsDir);
    v.Bool("UseLyrics", s.UseLyrics);
    v.Bool("LyricsAuto", s.LyricsAuto);
    v.Bool("AgStyle", s.AgStyle);
    v.Bool("AtMarkTag", s.AtMarkTag);
    v.Bool("UseOffset", s.UseOffset);
    v.Int("Offset", s.LyricsOffset);
    v.Bool("AutoScroll", s.AutoScroll);
    v.Bool("AtFontName", s.AtFontName);
    v.Bool("AtCharset", s.AtCharset);
    // The six lyrics colours are listed in the same order as the options dialog's Colour enum.
    v.Section("Lyrics\\Clor");
    v.Color("BgColor", s.LyrBgColor);
    v.Color("SelectedBgColor", s.LyrSelectedBgColor);
    v.Color("TextColor", s.LyrTextColor);
    v.Color("SelectedTextColor", s.LyrSelectedTextColor);
    v.Color("AtMarkTagColor", s.LyrAtMarkTagColor);
    v.Color("AtMarkBgColor", s.LyrAtMarkBgColor);
    VisitFont(v, "LyricsFont", s.LyricsFont, false);
    VisitFont(v, "@TagFont", s.AtTagFont, false);

    // The keys from Enabled through Balance belong to the Equalizer section that VisitPos just
    // opened.
    VisitPos(v, "Equalizer", s.Equalizer);
    v.Bool("Enabled", s.EqEnabled);
    v.String("Preset", s.EqPreset);
    v.Real("DefaultQ", s.EqDefaultQ);
    v.Bool("CustomFQ", s.EqCustomFQ);
    v.ReadOnlyInt("Level", s.EqLevel);
    v.ReadOnlyInt("Balance", s.EqBalance);

    // Likewise, the speed keys up to CentWidth sit in the SpeedCtrl section.
    VisitPos(v, "SpeedCtrl", s.SpeedCtrl);
    v.Bool("PreciseMode", s.PreciseMode);
    v.Bool("CentMode", s.CentMode);
    v.Int("PreciseWidth", s.PreciseWidth);
    v.Int("CentWidth", s.CentWidth);

    v.Section("CdgScreen");
    VisitRect(v, s.CdgScreen);
    v.Bool("Enabled", s.CdgEnabled);
    v.Bool("RsEnabled", s.RsEnabled);
    v.Bool("Sizeable", s.CdgSizeable);
    v.Bool("EasyScroll", s.CdgEasyScroll);
    v.Bool("StayOnTop", s.CdgStayOnTop);
    v.String("BmpDir", s.BmpDir);

    VisitPos(v, "PlayMethodDlg", s.PlayMethodDlg);
    v.Bool("AdvMode", s.AdvMode);

    v.Section("Access");
    v.Bool("NoMci", s.NoMci);
    v.Bool("NoAspi", s.NoAspi);
    v.Bool("NoSpti", s.NoSpti);
    v.Bool("AddNonLetteredDrives", s.AddNonLetteredDrives);

    v.Section("Volume");
    v.Bool("UserDefVolAnalog", s.UserDefVolAnalog);
    VisitVolumeTable(v, "DefVolA%.2d", s.DefVolA);
    v.Bool("UserDefVolDigital", s.UserDefVolDigital);
    VisitVolumeTable(v, "DefVolD%.2d", s.DefVolD);
    v.Int("LVol", s.LVol);
    v.Int("RVol", s.RVol);

    v.Section("Playback");
    v.Int("Mode", s.PlayOrder);
    v.Bool("Repeat", s.Repeat);
    v.Bool("Reverse", s.Reverse);
    v.Int("Stereo", s.Stereo);
    v.Int("Speed", s.Speed);
    v.Int("MaxSpeed", s.MaxSpeed);
    v.Int("MinSpeed", s.MinSpeed);
    v.Int("SpeedChangeInteval", s.SpeedChangeInterval);
    v.Int("SpeedEx", s.SpeedEx);
    v.Int("Priority", s.Priority);
    v.Bool("DeEmphasize", s.DeEmphasize);
    v.Int("InternalFormat", s.InternalFormat);
    v.Int("OutputMode", s.OutputMode);

    v.Section("WaveOut");
    v.String("Device", s.WaveDevice);
    v.Int("OutputFormat", s.WaveOutputFormat);
    v.Bool("OutputExtensible", s.WaveOutputExtensible);
    v.Bool("AC3PathThrough", s.Ac3PathThrough);
    v.Bool("Ac3Force48k", s.Ac3Force48k);
    v.Section("DirectSound");
    v.String("Device", s.DxDevice);
    v.Int("OutputFormat", s.DxOutputFormat);
    v.Bool("OutputExtensible", s.DxOutputExtensible);
    v.Section("Asio");
    v.String("Device", s.AsioDevice);
    v.Int("OutputFormat", s.AsioOutputFormat);
    v.Int("BufSize", s.AsioBufSize);
    v.Int("ChShift", s.AsioChShift);
    v.Bool("DirectMonitor", s.AsioDirectMonitor);
    v.Int("Priority", s.AsioPriority);

    // The normaliser keys that follow belong to the "Normalizer" section opened here.
    VisitPos(v, "Normalizer", s.NormalizerDlg);
    v.Bool("Enabled", s.NormEnabled);
    v.Int("BlockSizeMilli", s.NormBlockSizeMilli);
    v.Int("AvgVolume", s.NormAvgVolume);
    v.Int("CompRatio1", s.NormCompRatio1);
    v.Int("CompRatio2", s.NormCompRatio2);
    v.Int("MaxComp", s.NormMaxComp);
    v.Int("Gain", s.NormGain);
    v.Bool("AvgVolFromPeak", s.NormAvgVolFromPeak);
    v.Int("AvgVolFromVal", s.NormAvgVolFromVal);
    v.Bool("ModalDialog", s.NormModalDialog);

    VisitPos(v, "CddbSettingDlg", s.CddbSettingDlg);
    v.Section("Database");
    v.String("DiscsTxt", s.DiscsTxt);
    v.Bool("SaveToDiscsTxt", s.SaveToDiscsTxt);
    v.OptionalString("WinampCddb", s.WinampCddb, s.WinampCddbSet);
    VisitPos(v, "EditForm", s.EditForm);
    VisitPos(v, "GenSettingDlg", s.GenSettingDlg);

    v.Section("Tray");
    v.Bool("Always", s.TrayAlways);
    v.Bool("AtRun", s.TrayAtRun);
    v.Bool("ClickTray", s.ClickTray);
    v.Section("Drive");
    v.Bool("SaveSelected", s.SaveSelected);
    v.String("SelectedDrives", s.SelectedDrives);
    v.Section("Track");
    v.Bool("AutoLoad", s.AutoLoad);
    v.Bool("CheckDefault", s.CheckDefault);
    v.Bool("AutoPlay", s.AutoPlay);
    v.Bool("PermitDataTrk", s.PermitDataTrk);
    v.Int("TrkMin", s.TrkMin);
    v.Bool("HdnTrkAsTrk0", s.HdnTrkAsTrk0);
    v.Int("HdnTrkMin", s.HdnTrkMin);
    v.Bool("SelectInPause", s.SelectInPause);
    v.Section("CdText");
    v.Bool("Enable", s.CdTextEnable);
    v.Bool("2ndLang", s.CdText2ndLang);
    v.Section("DiskWriter");
    v.Bool("Enable", s.DiskWriterEnable);
    v.String("RootDir", s.DiskWriterRootDir);
    v.Int("OutputFormat", s.DiskWriterOutputFormat);
    v.Bool("OutputExtensible", s.DiskWriterOutputExtensible);
    VisitPos(v, "DiscIdDlg", s.DiscIdDlg);
    VisitPos(v, "AboutDlg", s.AboutDlg);

    v.Section("Showed");
    v.Bool("ListForm", s.ShowListForm);
    v.Bool("LyricsForm", s.ShowLyricsForm);
    v.Bool("Equalizer", s.ShowEqualizer);
    v.Bool("SpeedCtrl", s.ShowSpeedCtrl);
    v.Bool("CdgScreen", s.ShowCdgScreen);
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    // An empty path counts as missing without touching the file system. The error_code overload
    // turns an inaccessible or malformed path into false instead of an exception.
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

// Starts from TMainSettings' own defaults and fills in what depends on the environment: the
// language file, the base font for all four fonts, system colours for the lyrics colours, and the
// data folders. With no settings folder, DiscsTxt stays empty. The Join calls would instead give a
// bare file name for an empty folder.
TMainSettings DefaultMainSettings(const TSettingsContext& c)
{
    TMainSettings s;
    s.LangPath = DefaultLanguageFile(c.exeDir, c.japaneseLocale);
    for (TFontSetting* font : {&s.TitleFont, &s.ListFont, &s.LyricsFont, &s.AtTagFont}) {
        font->Charset = c.baseFontCharset;
        font->Name = c.baseFontName;
        font->Color = c.colors.WindowText;
    }
    s.LyrBgColor = c.colors.Window;
    s.LyrSelectedBgColor = c.colors.Highlight;
    s.LyrTextColor = c.colors.WindowText;
    s.LyrSelectedTextColor = c.colors.HighlightText;
    s.LyrAtMarkTagColor = c.colors.WindowText;
    s.LyrAtMarkBgColor = c.colors.Window;
    s.BmpDir = Join(c.dataDir, "Bmp");
    s.DiskWriterRootDir = Join(c.dataDir, "Wav");
    s.DiscsTxt = c.settingsDir.empty() ? std::string() : Join(c.settingsDir, "cdplayer.ini");
    return s;
}

std::string ReadLanguagePath(const std::string& file, const TSettingsContext& context)
{
    // Reads only the language path. The default language file is used when the reader returns no
    // stored value.
    TKsFastIniReader reader(file);
    reader.OpenSection("LangFile");
    return reader.ReadString("Path", DefaultLanguageFile(context.exeDir, context.japaneseLocale));
}

// The shared walk runs first, then a few values are corrected. A background picture that no longer
// exists is cleared. Each volume is masked to its low four bits, which wraps rather than clamps:
// 18 becomes 2 and -1 becomes 15. The default Q is clamped to 0..10.
void ReadMainSettings(TKsFastIniReader& reader, TMainSettings& settings)
{
    Reading reading(reader);
    Visit(reading, settings);
    if (!FileExists(settings.BgBitMap))
        settings.BgBitMap.clear();
    settings.LVol &= 15;
    settings.RVol &= 15;
    settings.EqDefaultQ = std::clamp(settings.EqDefaultQ, 0.0, 10.0);
}

void WriteMainSettings(TKsFastIniWriter& writer, const TMainSettings& settings)
{
    // Set before the walk, so every Bool key is written in one style.
    writer.SetBoolStyle(1);
    Writing writing(writer);
    Visit(writing, settings);
}

// Accepts "True", "1" or TRUE in any letter case; anything else, including an empty string, is
// false.
bool MultiInstanceAllowed(const std::string& text)
{
    return text == "True" || text == "1" || UpperAscii(text) == "TRUE";
}

// Reads only two flags, each only when its section exists; otherwise TEarlySettings' own defaults
// remain. MultiInstance is read as a string and judged by MultiInstanceAllowed, not by ReadBool.
TEarlySettings ReadEarlySettings(const std::string& file)
{
    TKsFastIniReader reader(file);
    TEarlySettings early;
    if (reader.OpenSection("Tray"))
        early.atRun = reader.ReadBool("AtRun", false);
    if (reader.OpenSection("Form"))
        early.multiInstance = MultiInstanceAllowed(reader.ReadString("MultiInstance", ""));
    return early;
}

// The index of the device with this name; no match (or "0") picks device 0.
std::uint32_t DeviceIndexOf(const std::string& name, int (*count)(), std::string (*nameOf)(int))
{
    // "0" is the first run's setting: the system's default device, found without asking the
    // sound system for its list.
    if (name == "0")
        return 0;
    // Names are compared exactly and the first match wins: a name found at positions 2 and 4
    // returns 2.
    const int n = count();
    for (int i = 0; i < n; ++i)
        if (nameOf(i) == name)
            return static_cast<std::uint32_t>(i);
    return 0;
}

// Copies the output fields into the engine's form and turns each of the three saved device names
// into this run's index. Each lookup asks the engine for its device list unless the name is "0".
TOutputSettings OutputSettingsOf(const TMainSettings& s)
{
    TOutputSettings o;
    o.OutputMode = static_cast<std::uint8_t>(s.OutputMode);
    o.InternalFormat = static_cast<std::int32_t>(s.InternalFormat);
    o.WaveDevIndex = DeviceIndexOf(s.WaveDevice, &TKsCdPlayer::GetWaveOutNumDevs, &TKsCdPlayer::GetWaveOutDevName);
    o.WaveOutputFormat = static_cast<std::int32_t>(s.WaveOutputFormat);
    o.WaveOutputExtensible = s.WaveOutputExtensible;
    o.WaveAc3Enabled = s.Ac3PathThrough;
    o.WaveAc3Force48k = s.Ac3Force48k;
    o.DxDevIndex = DeviceIndexOf(s.DxDevice, &TKsCdPlayer::GetDxOutNumDevs, &TKsCdPlayer::GetDxOutDevName);
    o.DxOutputFormat = static_cast<std::int32_t>(s.DxOutputFormat);
    o.DxOutputExtensible = s.DxOutputExtensible;
    o.AsioDevIndex = DeviceIndexOf(s.AsioDevice, &TKsCdPlayer::GetAsioOutNumDevs, &TKsCdPlayer::GetAsioOutDevName);
    o.AsioOutputFormat = static_cast<std::int32_t>(s.AsioOutputFormat);
    o.AsioBufSize = static_cast<std::int32_t>(s.AsioBufSize);
    o.AsioChShift = static_cast<std::int32_t>(s.AsioChShift);
    o.AsioDirectMonitor = s.AsioDirectMonitor;
    o.DiskOutputFormat = static_cast<std::int32_t>(s.DiskWriterOutputFormat);
    o.DiskOutputExtensible = s.DiskWriterOutputExtensible;
    return o;
}

namespace {

// The device is kept by name: an index is only this run's place in the list. A device the
// user did not change keeps its name even when it is missing this run (unplugged, say).
void TakeDevice(std::uint32_t index, std::string& name, int (*count)(), std::string (*nameOf)(int))
{
    // The first run's default and device 0 are the same: no need to ask the sound system.
    if (index == 0 && name == "0")
        return;
    // The name is kept when the index is what the saved name already resolves to, or when the
    // index lies outside this run's list. A missing device resolves to 0 and comes back as 0, so
    // it is kept. Example: saved "B" at index 1 with index 1 keeps "B"; index 2 of three devices
    // replaces it with device 2's name.
    if (index == DeviceIndexOf(name, count, nameOf) || index >= static_cast<std::uint32_t>(count()))
        return;
    name = nameOf(static_cast<int>(index));
}

} // namespace

// Does the reverse of OutputSettingsOf. The three device indexes go back through TakeDevice; every
// other field is copied straight across.
void TakeOutputSettings(const TOutputSettings& o, TMainSettings& s)
{
    TakeDevice(o.WaveDevIndex, s.WaveDevice, &TKsCdPlayer::GetWaveOutNumDevs, &TKsCdPlayer::GetWaveOutDevName);
    TakeDevice(o.DxDevIndex, s.DxDevice, &TKsCdPlayer::GetDxOutNumDevs, &TKsCdPlayer::GetDxOutDevName);
    TakeDevice(o.AsioDevIndex, s.AsioDevice, &TKsCdPlayer::GetAsioOutNumDevs, &TKsCdPlayer::GetAsioOutDevName);
    s.OutputMode = o.OutputMode;
    s.InternalFormat = o.InternalFormat;
    s.WaveOutputFormat = o.WaveOutputFormat;
    s.WaveOutputExtensible = o.WaveOutputExtensible;
    s.Ac3PathThrough = o.WaveAc3Enabled;
    s.Ac3Force48k = o.WaveAc3Force48k;
    s.DxOutputFormat = o.DxOutputFormat;
    s.DxOutputExtensible = o.DxOutputExtensible;
    s.AsioOutputFormat = o.AsioOutputFormat;
    s.AsioBufSize = o.AsioBufSize;
    s.AsioChShift = o.AsioChShift;
    s.AsioDirectMonitor = o.AsioDirectMonitor;
    s.DiskWriterOutputFormat = o.DiskOutputFormat;
    s.DiskWriterOutputExtensible = o.DiskOutputExtensible;
}

void ApplyAccessSettings(const TMainSettings& s, TKsCdPlayer& player)
{
    // Copies the four access switches onto the player and changes nothing else on it.
    player.NoMci = s.NoMci;
    player.NoAspi = s.NoAspi;
    player.NoSpti = s.NoSpti;
    player.AddNonLetteredDrives = s.AddNonLetteredDrives;
}

void ApplyPlayerSettings(const TMainSettings& s, TKsCdPlayer& player)
{
    // The level is kept in percent: 100 is unity gain.
    player.SetEqLevel(static_cast<float>(s.EqLevel) / 100.0f);
    player.SetEqBalance(static_cast<int>(s.EqBalance));
    player.SetEqEnabled(s.EqEnabled);
    player.CdgEnabled = s.CdgEnabled;
    player.RsEnabled = s.RsEnabled;
    // The default volume tables are given only when the user defined them; otherwise the engine
    // keeps its own tables.
    if (s.UserDefVolAnalog)
        player.SetAnalogVol(s.DefVolA.data());
    if (s.UserDefVolDigital)
        player.SetDigitalVol(s.DefVolD.data());
    // Masked to 0..15 again here, whether or not the values came through ReadMainSettings.
    player.SetVolume(static_cast<int>(s.LVol & 15), static_cast<int>(s.RVol & 15));
    player.SetReverse(s.Reverse);
    player.SetStereoMode(static_cast<int>(s.Stereo));
    player.SetSpeed(static_cast<int>(s.Speed));
    player.SetMaxSpeed(static_cast<int>(s.MaxSpeed));
    player.SetMinSpeed(static_cast<int>(s.MinSpeed));
    player.SetSpeedChangeInterval(static_cast<int>(s.SpeedChangeInterval));
    // SpeedEx is stored as an integer scaled by 100000: 100000 reaches the engine as 1.0 and
    // 150000 as 1.5.
    player.SetSpeedEx(static_cast<double>(s.SpeedEx) * 0.00001);
    player.SetPlayPriority(static_cast<PlayPriorities>(s.Priority));
    player.DeEmphasize = s.DeEmphasize;
    // Device names are resolved to indexes here, so this asks the engine for its device lists.
    player.SetOutputSettings(OutputSettingsOf(s));
    player.SetAsioPriority(static_cast<PlayPriorities>(s.AsioPriority));
    player.SetNormParams(s.NormEnabled, static_cast<std::uint32_t>(s.NormBlockSizeMilli),
                         static_cast<std::uint32_t>(s.NormAvgVolume), static_cast<std::uint32_t>(s.NormCompRatio1),
                         static_cast<std::uint32_t>(s.NormCompRatio2), static_cast<std::uint32_t>(s.NormMaxComp),
                         static_cast<std::uint32_t>(s.NormGain), s.NormAvgVolFromPeak,
                         static_cast<std::uint32_t>(s.NormAvgVolFromVal));
    player.DiskWriterEnable = s.DiskWriterEnable;
    player.DiskWriterRootDir = s.DiskWriterRootDir;
}

// Takes back what the engine reports. Equaliser level and balance, the default volume tables and
// SpeedEx are not read here, so they keep their values in the settings.
void TakePlayerSettings(const TKsCdPlayer& player, TMainSettings& s)
{
    // Only GetEqEnabled is called through this non-const reference; every other getter is called
    // on the const player.
    auto& p = const_cast<TKsCdPlayer&>(player); // a few getters ask the engine
    s.EqEnabled = p.GetEqEnabled();
    s.CdgEnabled = player.CdgEnabled;
    s.RsEnabled = player.RsEnabled;
    s.LVol = player.GetLeftVolume();
    s.RVol = player.GetRightVolume();
    s.Reverse = player.GetReverse();
    s.Stereo = player.GetStereoMode();
    s.Speed = player.GetSpeed();
    s.MaxSpeed = player.GetMaxSpeed();
    s.MinSpeed = player.GetMinSpeed();
    s.SpeedChangeInterval = player.GetSpeedChangeInterval();
    s.Priority = static_cast<std::int8_t>(player.GetPlayPriority());
    s.DeEmphasize = player.DeEmphasize;
    // Devices go through TakeDevice, so a saved device name the user did not change survives even
    // when that device is missing this run.
    TakeOutputSettings(player.GetOutputSettings(), s);
    s.AsioPriority = static_cast<std::int8_t>(player.GetAsioPriority());
    const TNormParams& norm = player.GetNormParams();
    s.NormEnabled = norm.enabled;
    s.NormBlockSizeMilli = norm.blockSizeMilli;
    s.NormAvgVolume = norm.avgVolume;
    s.NormCompRatio1 = norm.compRatio1;
    s.NormCompRatio2 = norm.compRatio2;
    s.NormMaxComp = norm.maxComp;
    s.NormGain = norm.gain;
    s.NormAvgVolFromPeak = norm.avgVolFromPeak;
    s.NormAvgVolFromVal = norm.avgVolFromVal;
    s.DiskWriterEnable = player.DiskWriterEnable;
    s.DiskWriterRootDir = player.DiskWriterRootDir;
}

} // namespace vantrel
