#include "app/remote_settings.h"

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

// The file's bytes with every byte of a GBK double-byte character replaced
// by 0x80: ASCII searches then find only real ASCII characters (a GBK trail
// byte may equal "[" or "]"), at the same offsets as in the bytes.
std::string asciiView(std::string_view bytes, bool gbk) {
    std::string view(bytes);
    if (!gbk) return view;
    for (size_t at = 0; at < view.size();) {
        const size_t n = gbkCharLength(bytes, at);
        if (n > 1 || static_cast<unsigned char>(view[at]) >= 0x80)
            for (size_t k = 0; k < n; ++k) view[at + k] = '\x80';
        at += n;
    }
    return view;
}

size_t lineStart(std::string_view text, size_t at) {
    const size_t end = text.find_last_of("\r\n", at == 0 ? 0 : at - 1);
    return at == 0 || end == std::string_view::npos ? 0 : end + 1;
}

// Just past the line end of the line holding `at` (the text's end when the
// line has none).
size_t pastLineEnd(std::string_view text, size_t at) {
    const size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) return text.size();
    return text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
}

// Sets one setting in `bytes`: in place between the brackets of the line the
// reader takes it from, or as a new line where the reader will find it first
// (right after the "START" line, or before an earlier mention of the key;
// with `beforeMention`, before any mention of the key).
void setValue(std::string& bytes, bool gbk, std::string_view key, std::string_view value,
              bool beforeMention) {
    const std::string view = asciiView(bytes, gbk);
    const size_t start = view.find("START");
    const size_t at = view.find(key);
    if (at != std::string::npos) {
        const size_t end = pastLineEnd(view, at);
        const size_t open = view.find('[', at + key.size());
        const size_t close = open == std::string::npos ? open : view.find(']', open + 1);
        const std::string_view line(view.data() + lineStart(view, at), end - lineStart(view, at));
        if (close < end && line.find("SERIES_NAME") == std::string_view::npos) {
            bytes.replace(open + 1, close - open - 1, value);
            return;
        }
    }
    const size_t startEnd = pastLineEnd(view, start);
    std::string eol = "\r\n";
    if (startEnd > 0 && view[startEnd - 1] == '\n' && (startEnd < 2 || view[startEnd - 2] != '\r'))
        eol = "\n";  // keep a file edited with bare line feeds consistent
    const std::string line = std::string(key) + "=[" + std::string(value) + "]" + eol;
    if (beforeMention && at != std::string::npos) {
        bytes.insert(lineStart(view, at), line);
        return;
    }
    std::string added = bytes;
    size_t where = startEnd;
    if (where == added.size() && where > 0 && view[where - 1] != '\n' && view[where - 1] != '\r') {
        added += eol;  // START on an unterminated last line
        where = added.size();
    }
    added.insert(where, line);
    // The reader takes the first occurrence of the key and the "[" after
    // it: when an earlier mention would take another "[", the new line goes
    // before the mention instead.
    const std::string addedView = asciiView(added, gbk);
    const size_t first = addedView.find(key);
    if (first == where || addedView.find('[', first + key.size()) == where + key.size() + 1) {
        bytes = std::move(added);
        return;
    }
    bytes.insert(lineStart(view, at), line);
}

bool storable(std::string_view value) {
    return value.find_first_of("]\r\n") == std::string_view::npos;
}

}  // namespace

bool isDottedIpv4(std::string_view text, std::string* address) {
    std::string dotted;
    size_t at = 0;
    for (int group = 0; group < 4; ++group) {
        while (at < text.size() && isBlank(text[at])) ++at;
        int digits = 0, value = 0;
        while (at < text.size() && isDigit(text[at])) {
            if (++digits > 3) return false;
            value = value * 10 + (text[at++] - '0');
        }
        if (digits == 0 || value > 255) return false;
        dotted += text.substr(at - size_t(digits), size_t(digits));
        if (group == 3) break;
        while (at < text.size() && isBlank(text[at])) ++at;
        if (at >= text.size() || text[at] != '.') return false;
        dotted += text[at++];
    }
    // The last group ends the text or is followed by a carriage return or a
    // blank; whatever follows a blank is not part of the address.
    if (at < text.size() && text[at] != '\r' && !isBlank(text[at])) return false;
    if (address) *address = std::move(dotted);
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
        address && address->size() <= kRemoteAddressMax && isDottedIpv4(*address, &s.address))
        s.addressConfigured = true;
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
    return a == b;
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

    if (asciiView(fileBytes, gbk).find("START") == std::string::npos) return std::nullopt;
    // Each setting changes only its own line; the name first, so that new
    // lines stand address first. A line that only mentions a key (it has no
    // brackets) may make the reader take another line's value: then the new
    // lines go before such mentions.
    for (bool beforeMention : {false, true}) {
        std::string out(fileBytes);
        setValue(out, gbk, kNameKey, name, beforeMention);
        setValue(out, gbk, kAddressKey, address, beforeMention);
        // Never write a file that would not read back what was set, or
        // whose family table would read differently.
        const RemoteSettings back = parseRemoteSettings(gbk ? gbkToUtf8(out) : out);
        std::string dotted;
        if (back.customerName == customerName &&
            (!isDottedIpv4(address, &dotted) || back.address == dotted) &&
            sameFamilyTable(fileBytes, out))
            return out;
    }
    return std::nullopt;
}

}  // namespace bx::app
