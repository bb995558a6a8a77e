// Fuzz entry for the language files: any bytes must load without a crash, every text must
// come out as UTF-8 for display whatever the font's character set, and a section the bytes
// do not name keeps its built-in texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/LanguageTexts.h"
#include "support/TextCoding.h"

namespace {

void Check(bool rule)
{
    if (!rule)
        __builtin_trap();
}

} // namespace

int LanguageFuzzOne(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static vantrel::TLanguageTexts texts; // each load starts again from the built-in table
    texts.LoadLanguageText(bytes);
    const auto table = vantrel::BuiltInLanguageTable();
    std::string_view section;
    bool named = false; // the bytes hold the section's header
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].section != section) {
            section = table[i].section;
            named = bytes.find("[" + std::string(section) + "]") != std::string_view::npos;
        }
        const std::string& text = texts.TextAt(i);
        Check(vantrel::IsValidUtf8(vantrel::DecodeForDisplay(text, texts.Font().Charset)));
        if (!named)
            Check(text == table[i].text);
    }
    // The lookup by name finds the same texts.
    Check(&texts.Text(table.back().section, table.back().key) == &texts.TextAt(table.size() - 1));
    return 0;
}

#ifdef VANTREL_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return LanguageFuzzOne(data, size);
}
#endif
