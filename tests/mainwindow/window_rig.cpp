/*
 * Test rig that sets up a data directory holding bx.ini, a device directory that Parlink is
 * pointed at through the environment, and a fixed clock, all inside a MainWindowContext. It then
 * drives a MainWindow built on a headless dialog. A logger on the simulator counts the "got" lines
 * for each socket path under a mutex. Call attach() before open() so the programmers are already
 * listed when the window first shows. Log and message-box helpers read the dialog and backend
 * afterwards.
 */
#include "window_rig.h"

#include <stdlib.h>

#include <map>
#include <mutex>

#include "app/main_window_ids.h"
#include "app/main_window_template.h"
#include "link/device_id.h"
#include "platform/atomic_file.h"

namespace bx::app::test {

namespace {

// Written as bx.ini in the data directory by the constructor, with CRLF line endings.
const char kIni[] =
    "START\r\n"
    "SERIES_NAME(\"Dorwin.dll\",32,\"UPD78F05\",\"78K0\",\"\",0)\r\n";

}  // namespace

// Ids start at 1, so programmers(2) gives defaultUniqueId(1) and defaultUniqueId(2); n of 0 gives
// an empty vector.
std::vector<sim::ProgrammerConfig> programmers(int n) {
    std::vector<sim::ProgrammerConfig> configs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) configs[size_t(i)].uniqueId = sim::defaultUniqueId(uint32_t(i + 1));
    return configs;
}

// Shared by pointer with the simulator's log callback, so it stays alive while that callback holds
// a copy; the mutex guards byPath between the callback and messagesReceived().
struct WindowRig::Counts {
    std::mutex mutex;
    std::map<std::string, int> byPath;  // "got" lines per socket path
};

WindowRig::WindowRig() : counts_(std::make_shared<Counts>()) {
    // Set before loadParlink so the library reads this rig's device directory rather than one from
    // the environment.
    setenv("PARLINK_DEVICE_DIR", devices.path().c_str(), 1);
    unsetenv("PARLINK_USB_IDS");
    std::string why;
    EXPECT_TRUE(loadParlink(PARLINK_DIR, &context.parlink, &why)) << why;
    EXPECT_EQ(writeFileAtomic(data.file("bx.ini"), kIni), FileOk);
    context.dataDir = data.path();
    context.now = [] { return LocalTime{2024, 6, 1, 9, 30, 15}; };
    context.buildDate = "Jun  1 2024";
    context.buildTime = "09:00:00";
    context.backend = &backend;
    // A line such as "/d/p1.sock: got 12 bytes" adds one under "/d/p1.sock"; lines without ": got
    // " are ignored.
    simulator.setLog([counts = counts_](const std::string& line) {
        const size_t colon = line.find(": got ");
        if (colon == std::string::npos) return;
        std::lock_guard lock(counts->mutex);
        ++counts->byPath[line.substr(0, colon)];
    });
}

// The window holds a reference to *dialog_, so it must go before the dialog; the simulator stops
// before Parlink is unloaded.
WindowRig::~WindowRig() {
    window_.reset();
    ownedDialog_.reset();
    simulator.stop();
    unloadParlink(&context.parlink);
}

void WindowRig::attach(const std::vector<sim::ProgrammerConfig>& configs) {
    std::string error;
    ASSERT_TRUE(simulator.start(devices.path(), configs, &error)) << error;
}

void WindowRig::open() {
    ownedDialog_ = backend.createDialog(mainWindowTemplate(), nullptr);
    dialog_ = static_cast<ui::HeadlessDialog*>(ownedDialog_.get());
    window_ = std::make_unique<MainWindow>(*dialog_, loop, context);
    dialog_->setVisible(true);
    ASSERT_TRUE(window_->initDialog());
    // Whatever the first showing wrote is counted as seen, so the first newLog() returns only
    // later text.
    logSeen_ = logText().size();
}

void WindowRig::pressConnect() {
    ASSERT_TRUE(dialog_->clickTool(kCmdConnect));
}

std::string WindowRig::logText() const {
    return dialog_->text(kLogEdit);
}

bool WindowRig::logHas(std::string_view text) const {
    return logText().find(text) != std::string::npos;
}

std::string WindowRig::newLog() {
    const std::string all = logText();
    // If the log got shorter than logSeen_, std::min makes this an empty string instead of
    // throwing out_of_range.
    std::string fresh = all.substr(std::min(logSeen_, all.size()));
    logSeen_ = all.size();
    return fresh;
}

std::string WindowRig::logFile() const {
    std::string out;
    readFile(data.file("braxo.log"), out);
    return out;
}

std::vector<std::string> WindowRig::boxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : backend.messageBoxes()) out.push_back(b.text);
    return out;
}

std::string WindowRig::hexId(int index) {
    uint8_t id[16];
    simulator.withCore(index, [&](sim::ProgrammerCore& core) { core.identity(id); });
    return link::formatDeviceId(id);
}

int WindowRig::messagesReceived(int index) const {
    std::lock_guard lock(counts_->mutex);
    auto it = counts_->byPath.find(simulator.socketPath(index));
    // A programmer whose path never appeared in a "got" line reports 0.
    return it == counts_->byPath.end() ? 0 : it->second;
}

}  // namespace bx::app::test
