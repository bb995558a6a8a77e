/*
 * Holds the program's interface texts: a built-in table of section, key and default text, overlaid
 * by a language file or by in-memory text read through TKsFastIniReader. Load reads the base font
 * first, then one string per table entry into texts_, so texts_ matches the table in size and
 * order and a table position indexes both. Text and Display find that position by a binary search
 * over a sorted index built on first use. The free functions find language files, turn file names
 * into menu captions and back, and convert between stored bytes and UTF-8 according to the font's
 * charset.
 */
#include "app/LanguageTexts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "support/Charsets.h"
#include "support/KsFastIniReader.h"
#include "support/TextCoding.h"

namespace vantrel {

namespace {

// These are the built-in texts and also the complete key list. Load reads only these keys, so a
// key missing here cannot come from a language file, and Text gives an empty string for it.
// Entries of one section sit together so that Load opens each section once, and the order fixes
// each text's slot in texts_.
constexpr TLanguageKey kTable[] = {
    {"General", "OKBtn", "&OK"},
    {"General", "CancelBtn", "&Cancel"},
    {"General", "ApplyBtn", "&Apply"},
    {"General", "CloseBtn", "&Close"},
    {"General", "BrowseBtn", "&Browse"},
    {"General", "BrowseBtn2", "B&rowse"},
    {"General", "BrowseBtn3", "Bro&wse"},
    {"General", "SettingBtn", "&Setting"},
    {"General", "OutOfRange", "Out of range:"},
    {"MainForm", "Title", "Vantrel CD Player"},
    {"MainForm", "File", "&Windows"},
    {"MainForm", "FileShow", "Show &Main Panel"},
    {"MainForm", "FileHide", "Hide &Main Panel"},
    {"MainForm", "FileExit", "E&xit"},
    {"MainForm", "FileList", "T&rack Selector"},
    {"MainForm", "FileLyrics", "&Lyrics Displayer"},
    {"MainForm", "FileEqalizer", "&Equalizer"},
    {"MainForm", "FileSpeed", "&Speed Controller"},
    {"MainForm", "FileCdg", "&CD+G Displayer"},
    {"MainForm", "FileLang", "L&anguage"},
    {"MainForm", "FileLangDef", "&Default"},
    {"MainForm", "Play", "&Playback"},
    {"MainForm", "PlaySingle", "&Single"},
    {"MainForm", "PlayList", "&List"},
    {"MainForm", "PlayRandom", "&Random"},
    {"MainForm", "PlayRepeat", "R&epeat"},
    {"MainForm", "PlayPlay", "&Play"},
    {"MainForm", "PlayStop", "St&op"},
    {"MainForm", "PlayPause", "P&ause"},
    {"MainForm", "PlayNext", "&Next"},
    {"MainForm", "PlayPrev", "Pre&vious"},
    {"MainForm", "PlayDrive", "&Drives"},
    {"MainForm", "PlayTrack", "&Tracks"},
    {"MainForm", "PlayEffect", "E&ffect"},
    {"MainForm", "EfeReverse", "&E  Reverse"},
    {"MainForm", "EfeStereo", "&S  Stereo"},
    {"MainForm", "EfeLeft", "&L  Mono(Left)"},
    {"MainForm", "EfeRight", "&R  Mono(Right)"},
    {"MainForm", "EfeMono", "&+  Mono(L+R)"},
    {"MainForm", "EfeSide", "&-  Mono(L-R)"},
    {"MainForm", "Efe1p2", "&0  1/2x"},
    {"MainForm", "Efe2p3", "&1  2/3x"},
    {"MainForm", "EfeDef", "&2  1x"},
    {"MainForm", "Efe3p2", "&3  1.5x"},
    {"MainForm", "Efe2p1", "&4  2x"},
    {"MainForm", "Efe3p1", "&5  3x"},
    {"MainForm", "Efe4p1", "&6  4x"},
    {"MainForm", "Efe8p1", "&7  8x"},
    {"MainForm", "EfeRandom", "&8  Random"},
    {"MainForm", "EfeOpt", "&9  Optional"},
    {"MainForm", "Settings", "&Settings"},
    {"MainForm", "SetGen", "&General"},
    {"MainForm", "SetCddb", "&Database"},
    {"MainForm", "SetPlay", "&Playback method"},
    {"MainForm", "SetNorm", "&Normalizer"},
    {"MainForm", "SetLyrics", "&Lyrics"},
    {"MainForm", "SetDesign", "P&anel design"},
    {"MainForm", "Help", "&Help"},
    {"MainForm", "HelpHelp", "&Contents"},
    {"MainForm", "HelpKey", "&Keyword"},
    {"MainForm", "HelpDisc", "&Disc information"},
    {"MainForm", "HelpAbout", "&About"},
    {"MainForm", "HintPlay", "Play"},
    {"MainForm", "HintStop", "Stop"},
    {"MainForm", "HintPause", "Pause"},
    {"MainForm", "HintNext", "Next Track"},
    {"MainForm", "HintPrev", "Previous Track"},
    {"MainForm", "HintEject", "Eject/load disc"},
    {"MainForm", "HintList", "Open/close track selector"},
    {"MainForm", "HintLyrics", "Open/close lyrics window"},
    {"MainForm", "HintEqualizer", "Open/close equalizer"},
    {"MainForm", "HintSpeed", "Open/close speed controller"},
    {"MainForm", "HintSeek", "Seekbar"},
    {"MainForm", "FileOpenImage", "&Open disc image..."},
    {"ListForm", "Title", "Track Selector"},
    {"ListForm", "CheckAll", "&Check all tracks"},
    {"ListForm", "UncheckAll", "&Uncheck all tracks"},
    {"ListForm", "Shuffle", "&Shuffle"},
    {"ListForm", "Font", "&Font"},
    {"ListForm", "Duplicate", "&Duplicate selected track"},
    {"ListForm", "Position", "&Adjust track position"},
    {"ListForm", "HintChk", "Check all tracks"},
    {"ListForm", "HintUnchk", "Uncheck all tracks"},
    {"ListForm", "AddNoCk", "&Add without Check"},
    {"ListForm", "AddCk", "Add with &Check"},
    {"ListForm", "HiddenTrk", "&Hidden Track"},
    {"ListForm", "NonStop", "&NonStop"},
    {"ListForm", "Manual", "&Detect TOC Manually"},
    {"ListForm", "Edit", "&Edit Discs.txt"},
    {"LyricsForm", "Title", "Lyrics Displayer"},
    {"LyricsForm", "Option", "&Options"},
    {"LyricsForm", "AtTag", "&Display @Tag"},
    {"LyricsForm", "Scroll", "&Scroll Automatically"},
    {"EqForm", "Title", "Equalizer"},
    {"EqForm", "Enable", "Enabled"},
    {"EqForm", "Preset", "Preset:"},
    {"EqForm", "Save", "&Save"},
    {"EqForm", "Delete", "&Delete"},
    {"EqForm", "Reset", "&Reset"},
    {"EqForm", "Level", "Level:"},
    {"EqForm", "Balance", "Balance:"},
    {"SpeedDlg", "Title", "Speed Controller"},
    {"SpeedDlg", "Speed", "Speed"},
    {"SpeedDlg", "Precise", "&Precision mode"},
    {"SpeedDlg", "Cent", "&Cent mode"},
    {"CdgForm", "Size", "&Size"},
    {"CdgForm", "Size1", "&Single"},
    {"CdgForm", "Size2", "&Double"},
    {"CdgForm", "Size3", "&Triple"},
    {"CdgForm", "SizeFix", "&Fixed"},
    {"CdgForm", "SizeMax", "&Maximized"},
    {"CdgForm", "Scroll", "Si&mple scroll"},
    {"CdgForm", "StayTop", "S&tay on top"},
    {"CdgForm", "Save", "Save to &bitmap"},
    {"CdgForm", "SaveEx", "Save to b&itmap in screen size"},
    {"CdgForm", "Close", "&Close"},
    {"EditForm", "Title", "Discs.txt Editor"},
    {"EditForm", "DiscInfo", "Disc Information"},
    {"EditForm", "Album", "Album:"},
    {"EditForm", "Artist", "Artist:"},
    {"EditForm", "Compilation", "Compilation"},
    {"EditForm", "Genre", "Genre:"},
    {"EditForm", "Year", "Year:"},
    {"EditForm", "Track", "Track Information"},
    {"EditForm", "TrkTitle", "Title:"},
    {"EditForm", "TrkArtist", "Artist:"},
    {"EditForm", "Save", "&Save"},
    {"EditForm", "Close", "&Close"},
    {"EditForm", "SaveFailed", "The disc information could not be saved; the file was left as it was."},
    {"GenSetDlg", "Title", "General Settings"},
    {"GenSetDlg", "TrayAlways", "Put an icon in the task tray always"},
    {"GenSetDlg", "TrayAtRun", "Start program in task tray mode"},
    {"GenSetDlg", "TrayClick", "Switch display mode by clicking on the task tray icon"},
    {"GenSetDlg", "LoadAuto", "Load tracks of the inserted disc"},
    {"GenSetDlg", "CheckAuto", "Check tracks by default"},
    {"GenSetDlg", "PlayAuto", "Play inserted disc automatically"},
    {"GenSetDlg", "SaveList", "Save selected drives"},
    {"GenSetDlg", "SelectInPause", "Track unselectable during a pause"},
    {"GenSetDlg", "HiddenTrk", "Hidden track"},
    {"GenSetDlg", "Track0", "Load as track0"},
    {"GenSetDlg", "Track1", "Combine with track1"},
    {"GenSetDlg", "Cdg", "CD+G"},
    {"GenSetDlg", "CdgEnabled", "Decode and display CD+G packets"},
    {"GenSetDlg", "CdgDir", ".BMP"},
    {"GenSetDlg", "CdgDlgMsg", "Select a folder for output.bmp files"},
    {"GenSetDlg", "Association", "Associate with"},
    {"GenSetDlg", "AudioDisc", "Audio discs"},
    {"GenSetDlg", "CdaFile", ".CDA files"},
    {"GenSetDlg", "DiskWriter", "Disk writer"},
    {"GenSetDlg", "Enable", "Enable (ASPI Digital mode only)"},
    {"GenSetDlg", "Folder", "Store in"},
    {"GenSetDlg", "DirDlgMsg", "Select a folder for output.wav files"},
    {"GenSetDlg", "FormatBtn", "&Format"},
    {"CddbSetDlg", "Title", "Database Settings"},
    {"CddbSetDlg", "Path", "Database file:"},
    {"CddbSetDlg", "WinampPath", "Winamp database:"},
    {"CddbSetDlg", "CdText", "CD-TEXT"},
    {"CddbSetDlg", "TextEnable", "Read CD-TEXT information"},
    {"CddbSetDlg", "Text2ndLng", "Give priority to the 2nd language"},
    {"CddbSetDlg", "SaveTo", "Save to discs.txt automatically"},
    {"PlaySetDlg", "TitleEasy", "Playback method settings (Easy)"},
    {"PlaySetDlg", "TitleAdv", "Playback method settings (Advanced)"},
    {"PlaySetDlg", "EasyBtn", "&Easy"},
    {"PlaySetDlg", "AdvBtn", "&Advanced"},
    {"PlaySetDlg", "PlayMethod", "Playback method"},
    {"PlaySetDlg", "TOffset", "Time offset:"},
    {"PlaySetDlg", "Force", "Force disc access for disc changers"},
    {"PlaySetDlg", "Device", "Sound device:"},
    {"PlaySetDlg", "ReadAtOnce", "Read at once:"},
    {"PlaySetDlg", "Overlaps", "Overlap size:"},
    {"PlaySetDlg", "Compares", "Compare size:"},
    {"PlaySetDlg", "Offset", "Offset:"},
    {"PlaySetDlg", "NumBuf", "Playback buffers:"},
    {"PlaySetDlg", "BufLen", "Buffer length:"},
    {"PlaySetDlg", "DeEmph", "Enable de-emphasizing filter"},
    {"PlaySetDlg", "Volume", "Digital volume:"},
    {"PlaySetDlg", "SpinTime", "Spin up time:"},
    {"PlaySetDlg", "SpinInterval", "Spin up interval:"},
    {"PlaySetDlg", "UseNorm", "Use normalized playback"},
    {"PlaySetDlg", "Priority", "Priority:"},
    {"PlaySetDlg", "DirectSound", "Play via DirectSound interface"},
    {"PlaySetDlg", "TocMode", "TOC Analysis:"},
    {"PlaySetDlg", "TocNormal", "Normal"},
    {"PlaySetDlg", "TocAdvanced", "Advanced"},
    {"PlaySetDlg", "BCD", "BCD to Byte transform"},
    {"PlaySetDlg", "RipMode", "DAE Command:"},
    {"PlaySetDlg", "RipMMC", "MMC (SCSI-3)"},
    {"PlaySetDlg", "RipMMCMSF", "MMC (MSF)"},
    {"PlaySetDlg", "RipSony", "SONY"},
    {"PlaySetDlg", "RipSonyMSF", "SONY (MSF)"},
    {"PlaySetDlg", "RipToshiba", "TOSHIBA"},
    {"PlaySetDlg", "SubCode", "Sector Size:"},
    {"PlaySetDlg", "SubCodeNo", "Data Only"},
    {"PlaySetDlg", "SubCodeQ", "Data + SubQ"},
    {"PlaySetDlg", "SubCodeRW", "Data + SubRW"},
    {"PlaySetDlg", "SubCodeRAW", "Data + SubRAW"},
    {"PlaySetDlg", "SyncHeadPos", "Detect Track Start Offset"},
    {"PlaySetDlg", "MuteGap", "Mute pre-gap sectors"},
    {"PlaySetDlg", "CdgSync", "Jitter Correct CDG Packets"},
    {"PlaySetDlg", "GapMode", "Gap Analysis:"},
    {"PlaySetDlg", "GapNone", "None"},
    {"PlaySetDlg", "GapHead", "Play at head"},
    {"PlaySetDlg", "GapDel", "Delete"},
    {"PlaySetDlg", "GapMode2", "Gap Method:"},
    {"PlaySetDlg", "GapAuto", "Auto"},
    {"PlaySetDlg", "GapSony", "ReadCDDA(SONY)"},
    {"PlaySetDlg", "GapMMC", "ReadCD(MMC)"},
    {"PlaySetDlg", "GapSubQ", "ReadSubChannel"},
    {"PlaySetDlg", "Speed", "Set DAE Speed:"},
    {"PlaySetDlg", "DetectSpd", "&Detect"},
    {"PlaySetDlg", "IntFormat", "Internal data:"},
    {"PlaySetDlg", "OutputBtn", "De&vice config."},
    {"PlaySetDlg", "OutputVia", "Output via:"},
    {"OutSetDlg", "Title", "Output Settings"},
    {"OutSetDlg", "OutFormat", "Format:"},
    {"OutSetDlg", "Extensible", "Use EXTENSIBLE format"},
    {"OutSetDlg", "Ac3Enabled", "AC3/DTS path through (waveOut)"},
    {"OutSetDlg", "Ac3Force48k", "Output as 48kHz"},
    {"OutSetDlg", "AsioBufSize", "Buffer size:"},
    {"OutSetDlg", "AsioChShift", "Channel shift:"},
    {"OutSetDlg", "AsioDMonitor", "Enable direct monitor"},
    {"OutSetDlg", "AsioPriority", "Priority:"},
    {"NormSetDlg", "Title", "Normalizer/Compressor Settings"},
    {"NormSetDlg", "NoModal", "Enable main panel"},
    {"NormSetDlg", "Enable", "Enable normalized playback"},
    {"NormSetDlg", "Block", "Block size:"},
    {"NormSetDlg", "AvgVol", "Threshold:"},
    {"NormSetDlg", "Ratio1", "Ratio(down):"},
    {"NormSetDlg", "Ratio2", "Ratio(up):"},
    {"NormSetDlg", "MaxComp", "Maximum up:"},
    {"NormSetDlg", "Gain", "Volume:"},
    {"NormSetDlg", "AvgTitle", "Average volume"},
    {"NormSetDlg", "AvgPeak", "Use peak volume in each block"},
    {"NormSetDlg", "AvgCalc", "Calculate from samples in each block"},
    {"NormSetDlg", "AvgStr1", "Use the"},
    {"NormSetDlg", "AvgStr2", "% loudest samples"},
    {"LyrSetDlg", "Title", "Lyrics settings"},
    {"LyrSetDlg", "DispLyrics", "Display Lyrics"},
    {"LyrSetDlg", "OpenAuto", "Open/close the window automatically"},
    {"LyrSetDlg", "Style", "Lyrics file"},
    {"LyrSetDlg", "StyleAg", "Audiograbber style (disc/file)"},
    {"LyrSetDlg", "StyleSep", "Separated file (track/file)"},
    {"LyrSetDlg", "Path", "Path:"},
    {"LyrSetDlg", "AgPathMsg", "Select a folder of the Audiogabber's lyrics database"},
    {"LyrSetDlg", "SepPathMsg", "Select a root folder of your lyrics database"},
    {"LyrSetDlg", "ScrollAuto", "Scroll automatically"},
    {"LyrSetDlg", "AtMarkTag", "Display @Tag information"},
    {"LyrSetDlg", "Offset", "Offset:"},
    {"LyrSetDlg", "AtCharset", "Enable @Charset"},
    {"LyrSetDlg", "AtFontName", "Enable @FontName"},
    {"DesignDlg", "Title", "Panel design settings"},
    {"DesignDlg", "Font", "&Font"},
    {"DesignDlg", "FontCol", "&Title color"},
    {"DesignDlg", "BgBitmap", "B&g bitmap"},
    {"DesignDlg", "NoBitmap", "De&lete bitmap"},
    {"DesignDlg", "Enable", "&Enabled color"},
    {"DesignDlg", "Disable", "&Disabled color"},
    {"DesignDlg", "Bg", "&Bg color"},
    {"DesignDlg", "Btn1", "Button 1:"},
    {"DesignDlg", "Btn2", "Button 2:"},
    {"DesignDlg", "Btn3", "Button 3:"},
    {"DesignDlg", "BtnTray", "Hide Main Panel"},
    {"DesignDlg", "BtnList", "Track Selector"},
    {"DesignDlg", "BtnEqu", "Equalizer"},
    {"DesignDlg", "BtnLyr", "Lyrics Display"},
    {"DesignDlg", "BtnSpd", "Speed Controller"},
    {"DesignDlg", "BtnCdg", "CDG Display"},
    {"DesignDlg", "LyrBtn", "Switch Lyrics Button to Speed Button"},
    {"DesignDlg", "Volume", "Display Volume Controller"},
    {"DesignDlg", "Emph", "Display Emphasis Indicator"},
    {"DesignDlg", "StayTop", "Always on Top"},
    {"LyrDesignDlg", "Title", "Lyrics Options"},
    {"LyrDesignDlg", "Font", "&Font"},
    {"LyrDesignDlg", "Bg", "&Bg Color"},
    {"LyrDesignDlg", "Text", "&Text Col."},
    {"LyrDesignDlg", "SelectedBg", "&Selected Col."},
    {"LyrDesignDlg", "SelectedText", "S&elected bg"},
    {"LyrDesignDlg", "AtFont", "@F&ont"},
    {"LyrDesignDlg", "AtBg", "@B&g col."},
    {"LyrDesignDlg", "AtText", "@T&ag col."},
    {"DiscInfoDlg", "Title", "Disc Information"},
    {"DiscInfoDlg", "NoTrack", "No track playing"},
    {"DiscInfoDlg", "DiscId", "FreedbID:"},
    {"DiscInfoDlg", "DiscNo", "CD#:"},
    {"AboutDlg", "Title", "About Vantrel CD Player"},
    {"AboutDlg", "Msg",
     "Vantrel CD Player plays audio CDs and disc images.\\nThe Help menu opens the manual of every window."},
    {"PositionDlg", "Title", "Track Position"},
    {"PositionDlg", "From", "From"},
    {"PositionDlg", "To", "To"},
    {"PositionDlg", "Length", "Length"},
    {"ProgressDlg", "AnalyToc", "TOC Analysing"},
    {"ProgressDlg", "AnalyGap", "Pregap Analysing"},
    {"ProgressDlg", "Time", "Elapsed time:"},
    {"Messages", "ReadError", "Track %d could not be read"},
    {"Messages", "OutputError", "No sound: see Playback method"},
};

// The charset value for which texts are decoded and encoded as Shift JIS; any other value goes
// through the coding choice in DecodeForDisplay.
constexpr int kShiftJisCharset = 128;

// The table's positions sorted by section and key, made once: a lookup is a binary search.
std::size_t IndexOf(std::string_view section, std::string_view key)
{
    using Name = std::pair<std::string_view, std::string_view>;
    // Built once, on the first call; the table never changes, so neither does this order.
    static const std::vector<std::size_t> sorted = [] {
        std::vector<std::size_t> order(std::size(kTable));
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorting positions rather than entries leaves the table's own order intact, and texts_
        // depends on that order.
        std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) {
            return Name{kTable[a].section, kTable[a].key} < Name{kTable[b].section, kTable[b].key};
        });
        return order;
    }();
    const Name wanted{section, key};
    // lower_bound finds the first position not below the wanted pair; the check below confirms an
    // exact match.
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), wanted, [](std::size_t i, const Name& name) {
        return Name{kTable[i].section, kTable[i].key} < name;
    });
    // A miss gives the table's size, one past the last valid position, which Text maps to the
    // empty string.
    return it != sorted.end() && Name{kTable[*it].section, kTable[*it].key} == wanted ? *it : std::size(kTable);
}

} // namespace

// Exposes the built-in entries in table order, the same order as texts_.
std::span<const TLanguageKey> BuiltInLanguageTable()
{
    return kTable;
}

TLanguageTexts::TLanguageTexts(std::int32_t windowTextColor) : windowTextColor_(windowTextColor)
{
    // An empty name reads as empty, so a new object holds the built-in texts and a default font in
    // the window text colour.
    LoadLanguageFile({});
}

// Texts and font are rebuilt wholesale, so keys the file lacks fall back to the built-in defaults,
// not to the previously loaded language.
void TLanguageTexts::LoadLanguageFile(const std::string& path)
{
    // The path is kept even when the file is missing.
    path_ = path;
    TKsFastIniReader reader(path); // an empty name or a missing file reads as empty
    Load(reader);
}

void TLanguageTexts::LoadLanguageText(std::string_view bytes)
{
    // In-memory text has no file, so the remembered path is cleared; otherwise this works like
    // LoadLanguageFile.
    path_.clear();
    TKsFastIniReader reader(TKsFastIniReader::Text{bytes});
    Load(reader);
}

void TLanguageTexts::Load(TKsFastIniReader& reader)
{
    // The font is reset first so nothing carries over from a previously loaded language.
    font_ = TInterfaceFont{};
    // The window text colour stays the colour when the file has no BaseFont Color key.
    font_.Color = windowTextColor_;
    // Each key is read over the current value, so a missing key keeps the default.
    if (reader.OpenSection("BaseFont")) {
        font_.Charset = reader.ReadCharset("Charset", font_.Charset);
        font_.Color = reader.ReadColor("Color", font_.Color);
        font_.Name = reader.ReadString("Name", font_.Name);
        font_.Size = static_cast<int>(reader.ReadInteger("Size", font_.Size));
    }
    // The style flags default to false rather than to their current value; without this section
    // they keep the reset font's values.
    if (reader.OpenSection("BaseFont\\Style")) {
        font_.IsBold = reader.ReadBool("IsBold", false);
        font_.IsItalic = reader.ReadBool("IsItalic", false);
        font_.IsUnderline = reader.ReadBool("IsUnderline", false);
        font_.IsStrikeOut = reader.ReadBool("IsStrikeOut", false);
    }
    // Cleared and refilled with exactly one string per table entry, which keeps texts_ aligned
    // with kTable.
    texts_.clear();
    texts_.reserve(std::size(kTable));
    std::string_view open;
    bool opened = false;
    for (const TLanguageKey& entry : kTable) {
        // A section is opened only when it differs from the previous entry's, so each group of
        // consecutive entries costs one OpenSection.
        if (entry.section != open) {
            open = entry.section;
            opened = reader.OpenSection(open);
        }
        // A section that cannot be opened gives every one of its keys the built-in text; a missing
        // key in an open section does the same through the read default.
        texts_.push_back(opened ? reader.ReadString(entry.key, entry.text) : std::string(entry.text));
    }
}

// Returns a reference into texts_; the reference is valid only until the next load clears and
// refills it.
const std::string& TLanguageTexts::Text(std::string_view section, std::string_view key) const
{
    // A static empty string, so that a reference can also be returned for unknown keys.
    static const std::string kNone;
    const std::size_t i = IndexOf(section, key);
    // A miss returns the table size, which equals texts_.size() after any load, so it falls to
    // kNone.
    return i < texts_.size() ? texts_[i] : kNone;
}

// Returns a copy, so unlike Text the result survives a later load.
std::string TLanguageTexts::Display(std::string_view section, std::string_view key) const
{
    // Decoded with the loaded font's charset, so the same bytes can display differently under
    // another language file.
    return DecodeForDisplay(Text(section, key), font_.Charset);
}

// Picks the default file by locale: folder "lang" with a Japanese locale gives
// "lang/Japanese.elf", and otherwise "lang/English.elf".
std::string DefaultLanguageFile(const std::string& folder, bool japaneseLocale)
{
    std::string path = folder;
    // A slash is added only when the folder lacks one; an empty folder gives a bare file name,
    // which is relative to the current directory.
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    return path + (japaneseLocale ? "Japanese.elf" : "English.elf");
}

bool UserLocaleIsJapanese()
{
    // The first variable that is set and not empty decides alone: LC_ALL="en_US.UTF-8" gives false
    // even when LANG starts with "ja".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // Only "ja" on its own, or followed by '_' or '.', counts: "ja", "ja_JP" and "ja.UTF-8"
        // are Japanese, "jam" is not.
        if (value && *value)
            return std::strncmp(value, "ja", 2) == 0 && (value[2] == '\0' || value[2] == '_' || value[2] == '.');
    }
    // No variable set means not Japanese.
    return false;
}

// Collects the language files in folder as bare file names, not paths, in the order the directory
// gives them, unsorted.
std::vector<std::string> LanguageFilesIn(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    // An empty folder lists the current directory; an error while opening or stepping ends the
    // list quietly with what it holds.
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        // At least one character must come before ".elf", so a file named just ".elf" is skipped;
        // the match is case-sensitive.
        if (name.size() > 4 && name.ends_with(".elf"))
            files.push_back(name);
    }
    return files;
}

std::string LanguageMenuCaption(const std::string& fileName)
{
    // The text after the last dot is dropped; with no dot, npos keeps the whole name.
    const std::size_t dot = fileName.rfind('.');
    // The leading '&' marks the first letter as the menu accelerator: "English.elf" gives
    // "&English".
    return "&" + fileName.substr(0, dot);
}

std::string LanguageFileOfCaption(const std::string& folder, std::string_view caption)
{
    // Every '&' is removed, not only the first, which undoes LanguageMenuCaption: "&English" with
    // folder "lang" gives "lang/English.elf".
    std::string name;
    for (const char c : caption)
        if (c != '&')
            name.push_back(c);
    // Same slash rule as DefaultLanguageFile.
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    return path + name + ".elf";
}

std::string DecodeForDisplay(std::string_view bytes, int charset)
{
    // The Shift JIS charset forces Shift JIS decoding; for any other charset, ChooseTextCoding
    // picks the coding from the bytes themselves, and Cp1252 is the coding it is offered.
    if (charset == kShiftJisCharset)
        return DecodeText(bytes, TTextCoding::ShiftJis);
    return DecodeText(bytes, ChooseTextCoding(bytes, TTextCoding::Cp1252));
}

std::string EncodeFromDisplay(std::string_view utf8, int charset)
{
    // Only the Shift JIS charset is re-encoded; any other charset returns the UTF-8 bytes
    // unchanged.
    return charset == kShiftJisCharset ? EncodeText(utf8, TTextCoding::ShiftJis) : std::string(utf8);
}

} // namespace vantrel
