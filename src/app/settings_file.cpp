/*
 * Reads and rewrites the settings file, reading at most 16 MiB. Remote settings are decoded as
 * text before parsing. A rewrite keeps the file's encoding, judged by whether its bytes are valid
 * UTF-8, and replaces the file atomically.
 */
#include "app/settings_file.h"

#include "platform/atomic_file.h"
#include "platform/text.h"

namespace bx::app {

namespace {

constexpr size_t kSettingsMaxBytes = 16u << 20;

}  // namespace

bool readSeriesTable(const std::string& path, chipdb::FamilyTable* table, std::string* why) {
    return chipdb::readFamilyTableFile(path, table, why);
}

bool readRemoteSettings(const std::string& path, RemoteSettings* out) {
    *out = RemoteSettings{};
    std::string bytes;
    if (readFile(path, bytes, kSettingsMaxBytes) != FileOk) return false;
    *out = parseRemoteSettings(decodeTextFile(bytes));
    // `out` stays filled even when no address was configured; only the return value reports that
    // case.
    return out->addressConfigured;
}

bool writeRemoteSettings(const std::string& path, std::string_view address,
                         std::string_view customerName) {
    std::string bytes;
    if (readFile(path, bytes, kSettingsMaxBytes) != FileOk) return false;
    const auto rewritten = rewriteRemoteSettings(bytes, !isValidUtf8(bytes), address, customerName);
    return rewritten && writeFileAtomic(path, *rewritten) == FileOk;
}

}  // namespace bx::app
