// The command-line front end of the player, for scripts and machines without a display:
// lists drives, prints a disc's table of contents and identifiers, and rips tracks to
// WAV files through the player component. Disc images play in an emulated drive.
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Commands.h"

namespace {

using vantrel::cli::Arguments;

// The usage text, printed for help or when no command is given; each command's own --help gives
// its details.
const char kUsage[] = "Vantrel CD Player, command-line front end\n"
                      "\n"
                      "usage: vantrel-cli COMMAND [OPTIONS]\n"
                      "  drives [--image FILE [--drive-option TEXT]]\n"
                      "                                           list the CD drives\n"
                      "  toc (--drive L | --image FILE) [--pregaps METHOD] [--manual] [--cdtext]\n"
                      "                                           table of contents and disc identifiers\n"
                      "  rip (--drive L | --image FILE) --out DIR [--track N | --all] [--method M]\n"
                      "      [--read-at-once N] [--overlaps N] [--compares N] [--offset SAMPLES] [SIGNAL]\n"
                      "      [--cdg [--subcode rw|raw]] [--database FILE] [--winamp FILE] [--log FILE]\n"
                      "                                           rip tracks to WAV files named from the disc's\n"
                      "                                           record (and CD+G to .cdg)\n"
                      "  info (--drive L | --image FILE) [--database FILE] [--winamp FILE]\n"
                      "                                           the disc's titles from the databases or CD-Text\n"
                      "  play (--drive L | --image FILE) [--track N] [--mode mci|analog|digital]\n"
                      "      [--output alsa|pulse|jack] [--device NAME] [SIGNAL]\n"
                      "                                           play through the sound device\n"
                      "  cdg FILE.cdg --at PACK[,PACK...] --out DIR [--size WxH]\n"
                      "                                           save CD+G screens as bitmap files\n"
                      "  lyrics FILE [--track N] [--offset MS] --at P[,P...]\n"
                      "                                           the lyrics line highlighted at play positions\n"
                      "  ini-get FILE SECTION KEY                 print one value of a settings file\n"
                      "  version\n"
                      "\n"
                      "  --image FILE         a disc image (.cue or .ccd) put into an emulated drive\n"
                      "  --drive-option TEXT  that drive's personality and faults, e.g. jitter=400,seed=11\n"
                      "  --drive L            a real or emulated drive by letter\n"
                      "  SIGNAL               the signal chain: --deemphasis, --volume, --stereo, --eq,\n"
                      "                       --speed, --reverse, --normalize, ... (rip --help lists them)\n"
                      "Every command takes --help.\n";

}  // namespace

int main(int argc, char** argv)
{
    // With no command, the usage goes to stderr with exit status 2; an explicit --help or help as
    // the command prints it to stdout and exits 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    // Command names map to their handlers. Each handler receives the parsed arguments after the
    // command word, and its return value becomes the exit status. version is inline and joins
    // VANTREL_VERSION by literal concatenation, so that macro must be a string literal defined at
    // build time.
    const std::map<std::string, std::function<int(const Arguments&)>> commands = {
        {"drives", vantrel::cli::Drives},
        {"toc", vantrel::cli::Toc},
        {"rip", vantrel::cli::Rip},
        {"info", vantrel::cli::Info},
        {"play", vantrel::cli::Play},
        {"ini-get", vantrel::cli::IniGet},
        {"cdg", vantrel::cli::Cdg},
        {"lyrics", vantrel::cli::Lyrics},
        {"version", [](const Arguments&) {
             std::puts("vantrel-cli " VANTREL_VERSION);
             return 0;
         }},
    };
    const auto found = commands.find(command);
    // An unknown command exits 2 before any of its arguments are parsed, so a misspelled command
    // is reported as such.
    if (found == commands.end()) {
        std::fprintf(stderr, "vantrel-cli: unknown command '%s' (try --help)\n", command.c_str());
        return 2;
    }
    Arguments arguments;
    std::string error;
    // Parse sees only the words after the command (argc - 2 of them, from argv + 2). A parse error
    // is reported with the command's name and exits 2, the same status as a usage error, whereas
    // the handlers return their own statuses, such as 1 for lyrics failures.
    if (!arguments.Parse(argc - 2, argv + 2, error)) {
        std::fprintf(stderr, "vantrel-cli %s: %s\n", command.c_str(), error.c_str());
        return 2;
    }
    // The handler checks its own options and words, since Parse does not know which ones each
    // command accepts.
    return found->second(arguments);
}
