// What must hold for every input to the settings-file classes, checked by their fuzz
// target and by the replay test in the ordinary test run:
//  - every header the editor deletes was there, and one copy fewer remains;
//  - pairs cut from the input and written by the writer read back in order as written.
// Reading any input must also simply survive.
#include "IniRules.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/KsFastIniReader.h"
#include "support/KsFastIniWriter.h"
#include "support/TIniEditor.h"
#include "support/TextUtils.h"

namespace vantrel::testing {
namespace {

// Hands the reader up to 16 section names, each cut from a '[' to the next ']' whatever lies
// between, and runs every typed read on a key made of the name's first half. Only surviving
// counts, so results are dropped; the second OpenSection argument alternates so both forms run.
void ReadEverything(std::string_view text)
{
    vantrel::TKsFastIniReader reader(vantrel::TKsFastIniReader::Text{text});
    std::vector<std::string> names;
    // ++at steps just past the '[' found, so nested brackets each give a name: "[a[b]" yields
    // "a[b" and then "b".
    for (std::size_t at = 0; (at = text.find('[', at)) != std::string_view::npos && names.size() < 16; ++at) {
        const std::size_t close = text.find(']', at);
        if (close == std::string_view::npos)
            break;
        names.emplace_back(text.substr(at + 1, close - at - 1));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!reader.OpenSection(names[i], i % 2 == 1))
            continue;
        const std::string key = names[i].substr(0, names[i].size() / 2);
        reader.ReadString(key, "d");
        reader.ReadInteger(key, 0);
        reader.ReadBool(key, false);
        reader.ReadFloat(key, 0);
        reader.ReadCharset(key, 0);
        reader.ReadColor(key, 0);
    }
}

// Gathers every line that is a whole header and deletes up to 8 of them in turn, comparing the
// editor's copies before and after; the first broken rule is returned, otherwise empty text.
std::string DeleteEverything(std::string_view text)
{
    vantrel::TTIniEditor editor(vantrel::TTIniEditor::Text{text});
    std::vector<std::string> headers;
    for (const std::string& line : editor.Lines)
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            headers.push_back(line);
    for (std::size_t i = 0; i < headers.size() && i < 8; ++i) {
        // Recounted on each call because earlier deletions changed Lines.
        auto copies = [&] {
            std::size_t n = 0;
            for (const std::string& line : editor.Lines)
                n += line == headers[i];
            return n;
        };
        const std::size_t before = copies();
        // The name is the header without its brackets.
        const bool deleted = editor.DeleteSection(std::string_view(headers[i]).substr(1, headers[i].size() - 2), i % 2);
        // A header listed earlier may already be gone once its only copy was deleted, so before
        // can be 0 and the editor must then report false.
        if (deleted != (before > 0))
            return "DeleteSection reports a header as deleted exactly when it was there: " + headers[i];
        if (copies() != before - (deleted ? 1 : 0))
            return "DeleteSection removes one copy of the header: " + headers[i];
    }
    return {};
}

// Keys without "=", line ends or NUL that cannot end a section; values as the writer keeps them.
std::string Clean(std::string_view piece, bool isKey)
{
    std::string out;
    for (const char c : piece)
        if (c != '\r' && c != '\n' && c != '\0' && !(isKey && c == '='))
            out.push_back(c);
    // Keeps the written key line from beginning with '['.
    if (isKey && !out.empty() && out.front() == '[')
        out.front() = '_';
    return isKey ? out : std::string(vantrel::TrimControl(out));
}

std::string WriteAndReadBack(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // Each pair costs one length byte. Its low three bits give the key length 0-7 and the next
    // four bits the value length 0-15. For example, byte 83 gives a key of 83%8=3 and a value of
    // 83/8%16=10; pieces cut near the end come out shorter.
    for (std::size_t at = 0; at < text.size() && pairs.size() < 32;) {
        const std::size_t keyLength = static_cast<unsigned char>(text[at]) % 8;
        const std::size_t valueLength = static_cast<unsigned char>(text[at]) / 8 % 16;
        const std::string_view rest = text.substr(at + 1);
        pairs.emplace_back(Clean(rest.substr(0, keyLength), true),
                           Clean(rest.substr(std::min(keyLength, rest.size()), valueLength), false));
        // at may jump past text.size(), which ends the loop.
        at += 1 + keyLength + valueLength;
    }
    // The writer is never saved: its lines are joined with CRLF and read back from memory.
    vantrel::TKsFastIniWriter writer("");
    writer.WriteSection("S");
    for (const auto& [key, value] : pairs)
        writer.WriteString(key, value);
    std::string bytes;
    for (const std::string& line : writer.Lines())
        bytes += line + "\r\n";

    vantrel::TKsFastIniReader reader(vantrel::TKsFastIniReader::Text{bytes});
    if (!reader.OpenSection("S"))
        return "the written section reads back";
    for (const auto& [key, value] : pairs)
        if (reader.ReadString(key, "\x01missing") != value)
            return "the pair " + key + "=" + value + " reads back as written";
    return {};
}

} // namespace

// Runs the three checks in order: reading only has to survive, and a broken editor rule is
// reported before the writer is tried.
std::string BrokenIniRule(std::string_view text)
{
    ReadEverything(text);
    std::string broken = DeleteEverything(text);
    if (broken.empty())
        broken = WriteAndReadBack(text);
    return broken;
}

} // namespace vantrel::testing
