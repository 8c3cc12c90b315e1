/*
 * Creates the tool's dialog, fills a ToolContext from the options (the log defaults to Nelvo.log
 * in the data directory) and runs ToolWindow modally, returning the modal result.
 */
#include <memory>

#include "bustool/tool_window.h"
#include "bustool/tool_window_template.h"
#include "platform/paths.h"

namespace bx::bus {

namespace {
constexpr unsigned kMsgWindowShown = MsgUser + 60;
}

int runNelvo(ui::Backend& backend, WindowLoop& loop, const NelvoOptions& options) {
    std::unique_ptr<ui::Dialog> dialog = backend.createDialog(toolWindowTemplate(), nullptr);
    ToolContext context;
    context.backend = &backend;
    context.logPath = options.logPath.empty() ? dataPath("Nelvo.log") : options.logPath;
    context.extraPorts = options.extraPorts;
    context.now = options.now;
    context.buildDate = __DATE__;
    context.buildTime = __TIME__;
    int result;
    {
        ToolWindow window(*dialog, loop, context);
        // The posted message delays onShown until the loop runs after initDialog. The handler is
        // removed before the window goes out of scope, since it captures the window by reference.
        loop.setHandler(kMsgWindowShown, [&](uintptr_t, intptr_t) -> intptr_t {
            if (options.onShown) options.onShown(window);
            return 0;
        });
        result = backend.runModal(*dialog, [&] {
            window.initDialog();
            loop.post(kMsgWindowShown, 0, 0);
        });
        loop.setHandler(kMsgWindowShown, {});
    }
    return result;
}

}  // namespace bx::bus
