/*
 * Runs the bus tool's main window: it reacts to dialog events, checks the operator's input, builds
 * bus frames, hands each request to a background exchange and logs the answer. Buttons go through
 * validation (takeAddress, hex checks) to sendBusCommand, which copies the frame into exchange_
 * and starts runner_. MsgBusDone, handled on the loop, calls handleAnswer, which interprets the
 * reply and may start status polling or schedule a file-name read. exchange_.busy, following_ and
 * the two timers are the shared state: sendBusCommand refuses while an exchange is busy, and
 * closePort stops both timers.
 */
#include "bustool/tool_window.h"

#include <cstdio>
#include <memory>

#include "bustool/bus_status.h"
#include "bustool/tool_window_ids.h"
#include "bustool/tool_window_template.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace bx::bus {

namespace {

constexpr char kNotHex[] = "请输入16进制数(0 ~ 9 a ~ f)!!";
constexpr char kWait[] = "等待操作完成!!";
constexpr char kFailed[] = "操作失败!!";

bool hasNonHex(std::string_view text) {
    for (char c : text)
        if (hexDigitValue(c) < 0) return true;
    return false;
}

}  // namespace

// Builds an entry for a path given with --port: portName is the whole path, and completePortEntry
// copies it into friendlyName and description.
PortEntry portEntryForPath(const std::string& path) {
    PortEntry e;
    e.path = path;
    e.portName = path;
    completePortEntry(e);
    return e;
}

ToolWindow::ToolWindow(ui::Dialog& dialog, WindowLoop& loop, ToolContext context)
    : dialog_(dialog),
      loop_(loop),
      context_(std::move(context)),
      log_(dialog, kLogEdit, context_.now),
      runner_(loop) {
    // The exchange reaches the port through this pointer, so port_ must outlive any exchange that
    // runner_ starts.
    exchange_.port = &port_;
    loop_.setHandler(MsgBusDone, [this](uintptr_t, intptr_t) -> intptr_t {
        handleAnswer();
        return 0;
    });
    dialog_.setEventHandler([this](const ui::Event& e) { return handleEvent(e); });
}

// Timers are killed and runner_ is finished before the handlers are removed and the port is
// closed, since the exchange works on port_.
ToolWindow::~ToolWindow() {
    loop_.killTimer(kTimerStatusPoll);
    loop_.killTimer(kTimerReadFileName);
    runner_.finish(exchange_);
    loop_.setHandler(MsgBusDone, {});
    dialog_.setEventHandler({});
    port_.close();
}

void ToolWindow::initDialog() {
    log_.openLog(kToolVersion, context_.logPath, context_.buildDate, context_.buildTime);
    refillPorts();
    exchange_.timeoutMs = 3000;
    exchange_.command = 0;
    exchange_.busy = false;
}

void ToolWindow::refillPorts() {
    // context_.listPorts, when set, replaces the system list.
    ports_ = context_.listPorts ? context_.listPorts() : listPorts();
    for (const PortEntry& extra : context_.extraPorts) {
        bool listed = false;
        for (const PortEntry& p : ports_) listed = listed || p.path == extra.path;
        // A --port path is added only if the list lacks it and has room under kMaxPortNames.
        if (!listed && ports_.size() < kMaxPortNames) ports_.push_back(extra);
    }
    dialog_.clearItems(kPortList);
    for (const PortEntry& p : ports_) dialog_.addItem(kPortList, p.portName);
    // The last entry is selected, so with extra ports the last one given is preselected.
    if (!ports_.empty()) dialog_.setCurrentIndex(kPortList, int(ports_.size()) - 1);
}

bool ToolWindow::handleEvent(const ui::Event& e) {
    // Opening the drop-down rebuilds the list, so adapters plugged in after start appear.
    if (e.kind == ui::EventKind::DropDown && e.id == kPortList) {
        refillPorts();
        return true;
    }
    if (e.kind == ui::EventKind::EditChanged) {
        if (e.id == kIdValueEdit) idValueChanged();
        if (e.id == kIdAddressEdit) idAddressChanged();
        if (e.id == kAddressEdit) addressChanged();
        // The event counts as handled only for the three edits acted on above.
        return e.id == kIdValueEdit || e.id == kIdAddressEdit || e.id == kAddressEdit;
    }
    if (e.kind != ui::EventKind::Command) return false;
    switch (e.id) {
        case kOpenButton:
            openClose();
            return true;
        case kSetAddressButton:
            setAddress();
            return true;
        case kProgramButton:
            program();
            return true;
        case kReadConfigButton:
            readConfig();
            return true;
        case kCodeSumButton:
            readSum(kCmdCodeSum);
            return true;
        case kTargetSumButton:
            readSum(kCmdTargetSum);
            return true;
        case kUpdateIdButton:
            updateId();
            return true;
        case kSetIdButton:
            setId();
            return true;
        case kClearIdButton:
            clearId();
            return true;
        case kShowFramesCheck:
            showFrames_ = dialog_.isChecked(kShowFramesCheck);
            return true;
        case kAboutCommand:
            showAbout();
            return true;
        default:
            return false;
    }
}

int ToolWindow::box(std::string_view text) {
    return dialog_.messageBox(text, "", ui::MessageBoxKind::Ok);
}

void ToolWindow::openClose() {
    if (port_.isOpen()) {
        // The exchange thread uses the port until it has handed its answer over.
        if (exchange_.busy) {
            log_.appendLine(kWait);
            return;
        }
        log_.appendLine("关闭串口!!");
        closePort();
        return;
    }
    const int index = dialog_.currentIndex(kPortList);
    // currentIndex can be -1 when nothing is selected, or past the end of ports_.
    if (index < 0 || size_t(index) >= ports_.size()) {
        box("未选择串口!!");
        return;
    }
    const PortEntry& entry = ports_[size_t(index)];
    // The line format is fixed at 4800 baud 8N1, the same setting openFailureHint's BadSettings
    // sentence names.
    const OpenResult result = port_.open(entry.path, 4800, 8, 1, Parity::None);
    char text[512];
    if (result == OpenResult::Ok) {
        openName_ = entry.portName;
        std::snprintf(text, sizeof text, "已打开%s, 波特率:4800", entry.portName.c_str());
        log_.appendLine(text);
        dialog_.setText(kOpenButton, "关闭");
        // The port list stays disabled until closePort enables it again.
        dialog_.setEnabled(kPortList, false);
        return;
    }
    std::snprintf(text, sizeof text, "打开%s失败!!", entry.portName.c_str());
    const std::string hint = openFailureHint(result, entry.path);
    log_.appendLine(text, kRed);
    log_.appendLine(hint, kRed);
    box(std::string(text) + "\n" + hint);
}

void ToolWindow::closePort() {
    // Stops status polling and any pending file-name read, so neither timer sends through the
    // closed port.
    stopFollow();
    loop_.killTimer(kTimerReadFileName);
    port_.close();
    dialog_.setEnabled(kPortList, true);
    dialog_.setText(kOpenButton, "打开");
}

void ToolWindow::begin(std::string_view text) {
    // An empty raw line sets each operation apart in the log.
    log_.appendRaw("\r\n");
    log_.appendLine(text);
}

bool ToolWindow::takeAddress(uint8_t* address) {
    // Only 1 to kBroadcastAddress-1 passes. A value out of range is replaced in the edit by the
    // nearest allowed one, and the action is cancelled.
    const uint32_t value = parseDecimalSkipping(dialog_.text(kAddressEdit));
    if (value == 0) {
        box("地址不能为0!!");
        dialog_.setText(kAddressEdit, "1");
        return false;
    }
    if (value >= kBroadcastAddress) {
        box("地址不能大于254!!");
        dialog_.setText(kAddressEdit, "254");
        return false;
    }
    *address = uint8_t(value);
    return true;
}

void ToolWindow::addressChanged() {
    const uint32_t value = parseDecimalSkipping(dialog_.text(kAddressEdit));
    if (value == 0) {
        box("地址不能为0!!");
        dialog_.setText(kAddressEdit, "1");
    } else if (value >= kBroadcastAddress) {
        // 255 addresses every programmer; larger values do not fit the byte.
        box("地址不能大于254!!");
        dialog_.setText(kAddressEdit, "254");
    }
}

void ToolWindow::idValueChanged() {
    const std::string value = dialog_.text(kIdValueEdit);
    if (hasNonHex(value)) {
        box(kNotHex);
        return;
    }
    // The length edit is updated only for an even count of hex digits, with the count of bytes;
    // "A1B2C3" gives 3.
    if (value.size() % 2 == 0) dialog_.setText(kIdLengthEdit, std::to_string(value.size() / 2));
}

void ToolWindow::idAddressChanged() {
    if (hasNonHex(dialog_.text(kIdAddressEdit))) box(kNotHex);
}

void ToolWindow::setAddress() {
    uint8_t address;
    if (!takeAddress(&address)) return;
    begin("设置地址...");
    // The new address goes out broadcast, as a one-byte payload, expecting an 8-byte answer within
    // 3000 ms.
    sendBusCommand(kBroadcastAddress, kCmdSetAddress, &address, 1, 8, 3000);
}

void ToolWindow::program() {
    // Broadcast programming does not read the address edit; sendBusCommand writes the frame
    // directly and waits for no answer.
    uint8_t address = kBroadcastAddress;
    if (dialog_.isChecked(kBroadcastCheck)) {
        begin("广播地址编程, 不返回数据...");
    } else {
        if (!takeAddress(&address)) return;
        begin("编程...");
    }
    const AnswerSpec expected = answerSpec(kCmdStartProgramming);
    sendBusCommand(address, kCmdStartProgramming, nullptr, 0, expected.length, expected.timeoutMs);
}

void ToolWindow::readConfig() {
    uint8_t address;
    if (!takeAddress(&address)) return;
    begin("读配置...");
    const AnswerSpec expected = answerSpec(kCmdReadConfig);
    sendBusCommand(address, kCmdReadConfig, nullptr, 0, expected.length, expected.timeoutMs);
}

void ToolWindow::readSum(uint8_t command) {
    uint8_t address;
    if (!takeAddress(&address)) return;
    begin(command == kCmdCodeSum ? "读编程器代码校验和..." : "读目标芯片FLASH数据校验和...");
    const AnswerSpec expected = answerSpec(command);
    sendBusCommand(address, command, nullptr, 0, expected.length, expected.timeoutMs);
}

void ToolWindow::updateId() {
    const std::string value = dialog_.text(kUpdateValueEdit);
    if (value.empty()) {
        box("请输入更新值!!");
        return;
    }
    if (value.size() % 2 != 0) {
        box("输入数据长度有误!!");
        return;
    }
    if (!isHexText(value)) {
        box(kNotHex);
        return;
    }
    uint8_t address;
    if (!takeAddress(&address)) return;
    // Text past 2*kMaxIdBytes hex characters is cut off, so at most kMaxIdBytes bytes are sent.
    const Bytes bytes = hexTextBytes(value.substr(0, 2 * kMaxIdBytes));
    begin("更新自定义ID...");
    sendBusCommand(address, kCmdUpdateId, bytes.data(), bytes.size(), 4, 3000);
}

void ToolWindow::setId() {
    const std::string value = dialog_.text(kIdValueEdit);
    const std::string where = dialog_.text(kIdAddressEdit);
    if (value.empty()) {
        box("请输入ID值!!");
        return;
    }
    if (!isHexText(value)) {
        box(kNotHex);
        return;
    }
    if (value.size() % 2 != 0) {
        box("ID值长度输入错误!!");
        return;
    }
    if (where.empty()) {
        box("请输入ID地址!!");
        return;
    }
    if (!isHexText(where)) {
        box(kNotHex);
        return;
    }
    uint8_t address;
    if (!takeAddress(&address)) return;
    const Bytes bytes = hexTextBytes(value.substr(0, 2 * kMaxIdBytes));
    // The length field is what 1010 shows: half the characters of 1008.
    dialog_.setText(kIdLengthEdit, std::to_string(bytes.size()));
    // The payload combines the byte count, the ID address parsed from hex and the ID bytes.
    const Bytes payload = setIdPayload(uint32_t(bytes.size()), parseHexSkipping(where), bytes);
    begin("设置自定义ID...");
    sendBusCommand(address, kCmdSetId, payload.data(), payload.size(), 4, 3000);
}

void ToolWindow::clearId() {
    uint8_t address;
    if (!takeAddress(&address)) return;
    const Bytes payload = clearIdPayload();
    begin("清除自定义ID...");
    // Clearing reuses the set-ID command with the payload from clearIdPayload.
    sendBusCommand(address, kCmdSetId, payload.data(), payload.size(), 4, 3000);
}

void ToolWindow::showAbout() {
    // Without a backend no About dialog can be created.
    if (!context_.backend) return;
    std::unique_ptr<ui::Dialog> about =
        context_.backend->createDialog(toolAboutTemplate(), &dialog_);
    context_.backend->runModal(*about, [&] {
        about->setText(kAboutVersion, std::string("版本: ") + kToolVersion);
        about->setText(kAboutBuild, "编译: " + context_.buildDate + " " + context_.buildTime);
    });
}

bool ToolWindow::sendBusCommand(uint8_t address, uint8_t command, const uint8_t* payload,
                                size_t payloadLength, size_t answerLength, int timeoutMs) {
    if (!port_.isOpen()) {
        log_.appendLine("先打开串口!!");
        return false;
    }
    // While programming is followed only status reads go out, and never a
    // second exchange while one is in flight.
    if ((following_ && command != kCmdReadStatus) || exchange_.busy) {
        log_.appendLine(kWait);
        return false;
    }
    // A frame that buildBusFrame rejects is logged as a failure, and the port is not touched.
    const std::optional<Bytes> frame = buildBusFrame(address, command, payload, payloadLength);
    if (!frame) {
        log_.appendLine(kFailed, kRed);
        return false;
    }
    if (showFrames_) log_.appendLine("发送:" + hexText(frame->data(), frame->size()));
    // Recorded before sending, so handleAnswer can follow programming or read the file name at
    // this address.
    lastAddress_ = address;
    if (address == kBroadcastAddress && command == kCmdStartProgramming) {
        // No programmer answers a broadcast start.
        const size_t written = port_.write(frame->data(), frame->size(), kWriteTimeoutMs);
        if (written != frame->size()) {
            log_.appendLine(kFailed, kRed);
            // If the write found the device gone, the port is closed and must be opened again.
            if (port_.lost()) closePort();
            return false;
        }
        return true;
    }
    // The frame is copied into the exchange so it stays valid while runner_ works. answerLength is
    // capped at the size of the answer buffer.
    std::copy(frame->begin(), frame->end(), exchange_.request.begin());
    exchange_.requestLength = frame->size();
    exchange_.answerLength = std::min(answerLength, exchange_.answer.size());
    exchange_.timeoutMs = timeoutMs;
    exchange_.command = command;
    runner_.start(exchange_);
    return true;
}

void ToolWindow::handleAnswer() {
    // busy is cleared first, so the listener and the timers started below can send the next
    // command.
    exchange_.busy = false;
    const uint8_t command = exchange_.command;
    // Read back here as the count of bytes received; 0 means no answer came in time.
    const size_t count = exchange_.answerLength;
    if (exchange_.portLost) {
        // The adapter went away: nothing more can be sent through it.
        log_.appendLine(kFailed, kRed);
        log_.appendLine("关闭串口!!");
        closePort();
        if (answerListener_) answerListener_(command, true, {});
        return;
    }
    if (count == 0) {
        log_.appendLine(kFailed, kRed);
        if (answerListener_) answerListener_(command, true, {});
        return;
    }
    if (showFrames_) log_.appendLine("接收:" + hexText(exchange_.answer.data(), count));
    const AnswerOutcome out =
        interpretAnswer(command, exchange_.answer.data(), count, following_, counter_);
    for (const AnswerLine& line : out.lines) log_.appendLine(line.text, line.colour);
    if (out.model) dialog_.setText(kModelEdit, *out.model);
    if (out.fileName) dialog_.setText(kFileEdit, *out.fileName);
    if (out.startFollow) {
        counter_ = out.counter;
        following_ = true;
        followAddress_ = lastAddress_;
        // Status is then read every kStatusPollMs from the address that answered the start.
        loop_.setTimer(kTimerStatusPoll, kStatusPollMs, [this](int) { pollStatus(); });
    }
    // When an outcome sets both flags, stopFollow runs after the start, and polling ends.
    if (out.stopFollow) stopFollow();
    if (out.readFileNameNext) {
        const uint8_t address = lastAddress_;
        // The timer kills itself on its first tick, so it runs once. address is captured by value,
        // so a later command to another address does not change the target.
        loop_.setTimer(kTimerReadFileName, kReadFileNameDelayMs, [this, address](int id) {
            loop_.killTimer(id);
            const AnswerSpec expected = answerSpec(kCmdReadFileName);
            sendBusCommand(address, kCmdReadFileName, nullptr, 0, expected.length,
                           expected.timeoutMs);
        });
    }
    if (answerListener_) answerListener_(command, false, out);
}

void ToolWindow::pollStatus() {
    // When following has ended between polls, the timer is killed from inside its own callback.
    if (!following_) {
        loop_.killTimer(kTimerStatusPoll);
        return;
    }
    if (exchange_.busy) return;  // the last status read is still out: skip this poll
    const AnswerSpec expected = answerSpec(kCmdReadStatus);
    sendBusCommand(followAddress_, kCmdReadStatus, nullptr, 0, expected.length, expected.timeoutMs);
}

void ToolWindow::stopFollow() {
    // Safe to call repeatedly: it only clears the flag and kills the timer.
    following_ = false;
    loop_.killTimer(kTimerStatusPoll);
}

}  // namespace bx::bus
