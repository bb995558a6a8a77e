// The interface texts and font of the language files: a complete built-in English table
// that any ".elf" file overrides key by key. Windows take their captions from here (by
// section and key) whenever they are created or the language changes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class TKsFastIniReader;

// One text of the table: its section and key in the language file and its English text.
struct TLanguageKey {
    std::string_view section;
    std::string_view key;
    std::string_view text;
};

// Every text, in the order the sections and keys are read.
std::span<const TLanguageKey> BuiltInLanguageTable();

// The interface font: the base font of every window.
struct TInterfaceFont {
    int Charset = 0; // ANSI_CHARSET
    std::int32_t Color = 0;
    std::string Name = "Arial";
    int Size = 9;
    bool IsBold = false, IsItalic = false, IsUnderline = false, IsStrikeOut = false;

    bool operator==(const TInterfaceFont&) const = default;
};

class TLanguageTexts {
public:
    // The built-in texts and font; windowTextColor is the default font colour.
    explicit TLanguageTexts(std::int32_t windowTextColor = 0);

    // Reads the font and every text from the file; a key the file lacks keeps its
    // built-in text, a key with an empty value gives an empty text. An empty path or a
    // missing file gives the built-in table. Never fails.
    void LoadLanguageFile(const std::string& path);
    // The same from a language file's bytes already in memory.
    void LoadLanguageText(std::string_view bytes);

    // The text's bytes as the file holds them (code page of the font's character set);
    // an unknown section or key gives an empty text.
    const std::string& Text(std::string_view section, std::string_view key) const;
    // The text decoded for display (UTF-8).
    std::string Display(std::string_view section, std::string_view key) const;
    // The text of BuiltInLanguageTable()[index] as the file holds it, without a lookup.
    const std::string& TextAt(std::size_t index) const { return texts_[index]; }

    const TInterfaceFont& Font() const { return font_; }
    const std::string& Path() const { return path_; }

private:
    void Load(TKsFastIniReader& reader);

    std::int32_t windowTextColor_;
    TInterfaceFont font_;
    std::string path_;
    std::vector<std::string> texts_; // parallel to BuiltInLanguageTable()
};

// The language file used when the settings name none: "Japanese.elf" in folder for a
// Japanese user locale, else "English.elf".
std::string DefaultLanguageFile(const std::string& folder, bool japaneseLocale);
// True when the user's locale (LC_ALL, LC_MESSAGES, LANG, in that order) is Japanese.
bool UserLocaleIsJapanese();

// The "*.elf" files of a folder, in the order the file system lists them.
std::vector<std::string> LanguageFilesIn(const std::string& folder);
// The language menu caption of such a file: "&" + its name without extension.
std::string LanguageMenuCaption(const std::string& fileName);
// The file a language menu caption stands for: the caption without any "&", in folder,
// with ".elf".
std::string LanguageFileOfCaption(const std::string& folder, std::string_view caption);

// Bytes of a text turned into UTF-8 for display: Shift_JIS for SHIFTJIS_CHARSET, else the
// bytes as UTF-8 when they are valid UTF-8, else Windows-1252. Every caption a window
// shows from a language file or a disc goes through here.
std::string DecodeForDisplay(std::string_view bytes, int charset);
// What a person typed (UTF-8) as the bytes a disc text keeps: Shift_JIS for
// SHIFTJIS_CHARSET (a character it lacks becomes "?"), else UTF-8 unchanged.
std::string EncodeFromDisplay(std::string_view utf8, int charset);

} // namespace vantrel
