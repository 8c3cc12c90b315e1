// A main window on the shipped sample bx.ini and bxchip.cps, one simulated
// programmer connected, and what the programmer accepted.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "codedata/project_seal.h"
#include "window_rig.h"

namespace bx::app::test {

// The shipped sample data file (data/...).
std::string sampleFile(const std::string& name);

// The log as lines, each as it was logged: the colour prefix "@RRRGGGBBB"
// in front when the line has a colour, without the time stamp.
std::vector<std::string> logLines(const ui::HeadlessDialog& dialog);

// True when `wanted` appear in `lines` in this order (others between them).
bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted);

class DownloadRig : public WindowRig {
  public:
    // Sample data in the data directory; `connect`: one programmer attached
    // and connected.
    explicit DownloadRig(bool connect = true);

    // The chip configuration dialog: the model picked, then OK.
    void chooseModel(const std::string& model);
    // "添加" with the open-file dialog answering `path`.
    void addFile(const std::string& path);
    // The download button, then the job pumped to its end.
    void download();

    // The last project the programmer accepted (opened), if any.
    std::optional<std::vector<uint8_t>> accepted();
    // ... taken apart.
    codedata::ProjectContents acceptedContents();

  private:
    std::mutex mutex_;
    std::optional<std::vector<uint8_t>> accepted_;
};

}  // namespace bx::app::test
