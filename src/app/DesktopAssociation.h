// The program as the desktop's handler of audio discs and of ".cda" track files: a
// desktop entry of ours in the user's data folder, a MIME type for ".cda" files, and the
// user's default applications (mimeapps.list in the user's config folder). Associating
// puts our entry first in the type's list of defaults, so the applications that were
// there stay behind it and take over again when the association is removed; removing
// takes out only what associating put in. Files are replaced whole (a failed write leaves
// the old file). Not thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

inline constexpr std::string_view kDesktopEntryId = "vantrel.desktop";
inline constexpr std::string_view kAudioDiscType = "x-content/audio-cdda";
inline constexpr std::string_view kCdaFileType = "application/x-cda";

// The user's folders: $XDG_DATA_HOME (else ~/.local/share) and $XDG_CONFIG_HOME (else
// ~/.config); a value that is not an absolute path counts as unset.
struct TXdgUserDirs {
    std::string dataHome, configHome;
};
TXdgUserDirs UserXdgDirs();

// The Exec value that starts program with a file: the path quoted as desktop entries
// quote arguments, then %f.
std::string DesktopExecLine(const std::string& program);
// The desktop entry text for program, handling the given MIME types.
std::string DesktopEntryText(const std::string& program, const std::vector<std::string>& mimeTypes);
// The MIME package that names "*.cda" files application/x-cda.
std::string CdaMimePackageText();

// The default applications of type in a mimeapps.list text, in order of preference.
std::vector<std::string> DefaultApplications(std::string_view mimeApps, std::string_view type);
// The text with type's defaults replaced by apps (none: the key is removed, and its
// group too when nothing else is left in it). Every other line stays as it was.
std::string WithDefaultApplications(std::string_view mimeApps, std::string_view type,
                                    const std::vector<std::string>& apps);

class TDesktopAssociation {
public:
    // program: the executable the desktop is to start.
    TDesktopAssociation(std::string program, TXdgUserDirs dirs);

    // Our entry is the type's first default and starts this program.
    bool IsDiscAssociated() const;
    bool IsCdaAssociated() const;
    // Changes the association when it is not already as asked; nothing is written when it
    // is. False when a file could not be written.
    bool AssociateDisc(bool on);
    bool AssociateCda(bool on);

    std::string DesktopEntryPath() const;
    std::string MimeAppsPath() const;
    std::string CdaPackagePath() const;

private:
    bool IsAssociated(std::string_view type) const;
    bool Associate(std::string_view type, bool on);
    bool WriteDesktopEntry(const std::vector<std::string>& types) const;
    bool OurEntry() const;

    std::string program_;
    TXdgUserDirs dirs_;
};

} // namespace vantrel
