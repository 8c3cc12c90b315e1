#include "app/remote_settings.h"

#include <vector>

#include "chipdb/family_table.h"
#include "platform/text.h"

namespace bx::app {

namespace {

constexpr std::string_view kAddressKey = "REMOSTEADDRESS";
constexpr std::string_view kNameKey = "CUSTOMERNAME";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value in "[...]" after the first occurrence of `key`, if both brackets exist.
std::optional<std::string_view> bracketValue(std::string_view text, std::string_view key) {
    const size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t open = text.find('[', at + key.size());
    if (open == std::string_view::npos) return std::nullopt;
    const size_t close = text.find(']', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return text.substr(open + 1, close - open - 1);
}

// One line of the file with its own line end ("\r\n", "\n", a lone "\r" or none).
std::vector<std::string_view> splitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = bytes.size();
        } else {
            if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
            ++end;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end;
    }
    return lines;
}

bool isSettingsLine(std::string_view line) {
    if (line.find("SERIES_NAME") != std::string_view::npos) return false;
    return line.find(kAddressKey) != std::string_view::npos ||
           line.find(kNameKey) != std::string_view::npos;
}

bool storable(std::string_view value) {
    return value.find_first_of("]\r\n") == std::string_view::npos;
}

}  // namespace

bool isDottedIpv4(std::string_view text) {
    size_t at = 0;
    for (int group = 0; group < 4; ++group) {
        while (at < text.size() && isBlank(text[at])) ++at;
        int digits = 0, value = 0;
        while (at < text.size() && isDigit(text[at])) {
            if (++digits > 3) return false;
            value = value * 10 + (text[at++] - '0');
        }
        if (digits == 0 || value > 255) return false;
        while (at < text.size() && isBlank(text[at])) ++at;
        if (group < 3) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
    }
    for (; at < text.size(); ++at)
        if (!isBlank(text[at]) && text[at] != '\r') return false;
    return true;
}

size_t gbkLength(std::string_view utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) {
        if (c < 0x80)
            n += 1;
        else if (c >= 0xC0)
            n += 2;  // lead byte of a multi-byte character
    }
    return n;
}

std::string_view truncateGbk(std::string_view utf8, size_t maxBytes) {
    size_t n = 0, at = 0;
    while (at < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[at]);
        const size_t width = c < 0x80 ? 1 : 2;
        size_t next = at + 1;
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        if (n + width > maxBytes) break;
        n += width;
        at = next;
    }
    return utf8.substr(0, at);
}

RemoteSettings parseRemoteSettings(std::string_view iniText) {
    RemoteSettings s;
    if (auto address = bracketValue(iniText, kAddressKey);
        address && address->size() <= kRemoteAddressMax && isDottedIpv4(*address)) {
        s.address = std::string(*address);
        s.addressConfigured = true;
    }
    if (auto name = bracketValue(iniText, kNameKey))
        s.customerName = std::string(truncateGbk(*name, kCustomerNameMax));
    return s;
}

namespace {

bool sameFamilyTable(std::string_view before, std::string_view after) {
    chipdb::FamilyTable a, b;
    if (chipdb::parseFamilyTable(decodeTextFile(before), &a) !=
        chipdb::parseFamilyTable(decodeTextFile(after), &b))
        return false;
    if (a.entries.size() != b.entries.size()) return false;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const chipdb::FamilyEntry &x = a.entries[i], &y = b.entries[i];
        if (x.pluginFile != y.pluginFile || x.typeId != y.typeId || x.importKey != y.importKey ||
            x.seriesName != y.seriesName || x.subseriesName != y.subseriesName ||
            x.defaultPortDef != y.defaultPortDef)
            return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> rewriteRemoteSettings(std::string_view fileBytes, bool gbk,
                                                 std::string_view address,
                                                 std::string_view customerName) {
    if (address.size() > kRemoteAddressMax || gbkLength(customerName) > kCustomerNameMax ||
        !storable(address) || !storable(customerName))
        return std::nullopt;
    std::string name(customerName);
    if (gbk) {
        bool lossy = false;
        name = utf8ToGbk(customerName, &lossy);
        if (lossy) return std::nullopt;
    }

    // Lines are split on the raw bytes (CR and LF never occur inside a GBK
    // character) and decoded one by one, so every kept line stays byte-exact.
    const std::vector<std::string_view> lines = splitLines(fileBytes);
    std::vector<std::string> decoded;
    decoded.reserve(lines.size());
    for (std::string_view l : lines) decoded.push_back(gbk ? gbkToUtf8(l) : std::string(l));
    size_t startLine = 0;
    while (startLine < lines.size() && decoded[startLine].find("START") == std::string::npos)
        ++startLine;
    if (startLine == lines.size()) return std::nullopt;

    std::string out;
    out.reserve(fileBytes.size() + 64);
    for (size_t i = 0; i < startLine; ++i)
        if (!isSettingsLine(decoded[i])) out += lines[i];
    const std::string_view start = lines[startLine];
    out += start;
    std::string_view eol = "\r\n";
    if (start.back() != '\r' && start.back() != '\n')
        out += eol;  // START on an unterminated last line
    else if (start.back() == '\n' && (start.size() < 2 || start[start.size() - 2] != '\r'))
        eol = "\n";  // keep a file edited with bare line feeds consistent
    out += "REMOSTEADDRESS=[";
    out += address;
    out += "]";
    out += eol;
    out += "CUSTOMERNAME=[";
    out += name;
    out += "]";
    out += eol;
    for (size_t i = startLine + 1; i < lines.size(); ++i)
        if (!isSettingsLine(decoded[i])) out += lines[i];
    // Dropping old settings lines must not change the family table (an entry
    // written across such a line would): such a file is left as it is.
    if (!sameFamilyTable(fileBytes, out)) return std::nullopt;
    return out;
}

}  // namespace bx::app
