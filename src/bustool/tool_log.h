// Nelvo's message log: the window's rich edit plus Nelvo.log (UTF-8,
// appended to, never truncated). Lines carry a time stamp; a coloured text
// gets two blanks appended.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "ui/dialog.h"

namespace bx::bus {

using LogColour = std::optional<uint32_t>;  // 0xBBGGRR; none = default format

class ToolLog {
  public:
    ToolLog(ui::Dialog& dialog, int controlId, std::function<LocalTime()> now);

    // Banner in the control; an empty line, the banner and the build stamp
    // in the file. An empty path keeps the log in the window only.
    void openLog(std::string_view versionText, std::string filePath, std::string_view buildDate,
                 std::string_view buildTime);
    void appendLine(std::string_view text, LogColour colour = std::nullopt);
    void appendRaw(std::string_view text, LogColour colour = std::nullopt);

    // Sees every line logged (text without time stamp), e.g. for the command line.
    void setListener(std::function<void(std::string_view, LogColour)> listener) {
        listener_ = std::move(listener);
    }
    const std::string& filePath() const { return path_; }

    // Lines the control holds at most; the oldest go first.
    static constexpr int kMaxLines = 20000;
    static constexpr int kTrimBatch = 500;

  private:
    void append(std::string_view text, LogColour colour);
    void appendFile(std::string_view text) const;

    ui::Dialog& dialog_;
    int control_;
    std::function<LocalTime()> now_;
    std::string path_;
    std::function<void(std::string_view, LogColour)> listener_;
    int lines_ = 0;
};

}  // namespace bx::bus
