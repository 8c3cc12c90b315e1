/*
 * Loads Parlink, lists the programmers, picks one by selector and moves its node onto port; an
 * empty returned string means success.
 */
#include "cli/open_programmer.h"

#include <vector>

#include "cli/device_choice.h"

namespace bx::cli {

std::string openProgrammer(const std::string& selector, ParlinkApi& api, link::UsbPort& port) {
    std::string error;
    if (!api.load(&error)) return error;
    port.freeDevList = api.freeDevList;
    DeviceList list(api);
    std::vector<const uint8_t*> ids;
    for (int i = 0; i < list.count(); ++i) ids.push_back(list.deviceId(i));
    const int index = chooseDevice(ids, selector, &error);
    if (index < 0) {
        const std::string problem = api.problem();
        // When no programmer was listed, Parlink's reason for leaving one out is appended to the
        // choice error.
        return list.count() == 0 && !problem.empty() ? error + ": " + problem : error;
    }
    port.attach(list.take(index));
    return port.node ? std::string() : "the programmer could not be kept open";
}

}  // namespace bx::cli
