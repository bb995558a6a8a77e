// The two visitors that settings files are read and written through: a file's layout is
// written once, as a function that visits every section and key in order, and these make
// of it the reader (each key read over the value it is given: a missing key keeps it) and
// the writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/KsFastIniReader.h"
#include "support/KsFastIniWriter.h"
#include "support/TextUtils.h"

namespace vantrel {

// Reads each key over the value it is given: a missing key keeps it.
class TIniReading {
public:
    explicit TIniReading(TKsFastIniReader& reader) : r_(reader) {}

    void Section(std::string_view name) { r_.OpenSection(name); }
    template <class T> void Int(std::string_view key, T& value)
    {
        value = static_cast<T>(r_.ReadInteger(key, static_cast<std::int64_t>(value)));
    }
    void ReadOnlyInt(std::string_view key, std::int64_t& value) { Int(key, value); }
    void Bool(std::string_view key, bool& value) { value = r_.ReadBool(key, value); }
    void String(std::string_view key, std::string& value) { value = r_.ReadString(key, value); }
    void Color(std::string_view key, std::int32_t& value) { value = r_.ReadColor(key, value); }
    void Charset(std::string_view key, int& value) { value = r_.ReadCharset(key, value); }
    void HexByte(std::string_view key, std::uint8_t& value)
    {
        value = static_cast<std::uint8_t>(HexToIntDef(r_.ReadString(key, ""), value) & 0xFF);
    }
    void Real(std::string_view key, double& value)
    {
        const std::string text(TrimControl(r_.ReadString(key, "")));
        if (const auto parsed = ParseFloat(text))
            value = *parsed;
    }
    void OptionalString(std::string_view key, std::string& value, bool& present)
    {
        static constexpr std::string_view kAbsent{"\x01"
                                                  "absent"};
        const std::string text = r_.ReadString(key, kAbsent);
        present = text != kAbsent;
        if (present)
            value = text;
    }
    // "Dialog0", "Dialog1", ...: entries 0 and 1 always exist (a missing one keeps its
    // default); from 2 on, the first missing key ends the list.
    void CustomColors(std::vector<std::string>& colors)
    {
        std::vector<std::string> read;
        for (int n = 0; n < 16; ++n) {
            static constexpr std::string_view kAbsent{"\x01"
                                                      "absent"};
            const std::string key = "Dialog" + std::to_string(n);
            std::string value = r_.ReadString(key, kAbsent);
            if (value == kAbsent) {
                if (n >= 2)
                    break;
                value = n < static_cast<int>(colors.size()) ? colors[n].substr(7) : std::string();
            }
            read.push_back(std::string("Color") + static_cast<char>('A' + n) + "=" + value);
        }
        colors = std::move(read);
    }

private:
    TKsFastIniReader& r_;
};

class TIniWriting {
public:
    explicit TIniWriting(TKsFastIniWriter& writer) : w_(writer) {}

    void Section(std::string_view name) { w_.WriteSection(name); }
    template <class T> void Int(std::string_view key, const T& value)
    {
        w_.WriteInteger(key, static_cast<std::int64_t>(value));
    }
    void ReadOnlyInt(std::string_view, const std::int64_t&) {}
    void Bool(std::string_view key, const bool& value) { w_.WriteBool(key, value); }
    void String(std::string_view key, const std::string& value) { w_.WriteString(key, value); }
    void Color(std::string_view key, const std::int32_t& value) { w_.WriteColor(key, value); }
    void Charset(std::string_view key, const int& value) { w_.WriteCharset(key, value); }
    void HexByte(std::string_view key, const std::uint8_t& value)
    {
        char text[4];
        std::snprintf(text, sizeof text, "%02X", value);
        w_.WriteString(key, text);
    }
    void Real(std::string_view key, const double& value)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f", value);
        w_.WriteString(key, text);
    }
    void OptionalString(std::string_view key, const std::string& value, const bool&) { w_.WriteString(key, value); }
    void CustomColors(const std::vector<std::string>& colors)
    {
        for (std::size_t n = 0; n < colors.size(); ++n) {
            const std::string& entry = colors[n];
            const std::size_t eq = entry.find('=');
            w_.WriteString("Dialog" + std::to_string(n), eq == std::string::npos ? entry : entry.substr(eq + 1));
        }
    }

private:
    TKsFastIniWriter& w_;
};

} // namespace vantrel
