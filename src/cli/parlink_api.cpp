/*
 * Binds libParlink's list functions and wraps one listing as a DeviceList. The list owns the chain
 * from GetOnlineDevList until take or takeSeveral hands nodes out; after that, its destructor
 * frees nothing. nodes_ keeps a pointer to each node, so an index reaches its node without walking
 * the chain.
 */
#include "cli/parlink_api.h"

#include "platform/dynlib.h"

namespace bx::cli {

ParlinkApi::~ParlinkApi() {
    closeLibrary(library);
}

bool ParlinkApi::load(std::string* error) {
    std::string why;
    library = openLibrary("Parlink", &why);
    if (!library) {
        *error = "cannot load Parlink: " + why;
        return false;
    }
    getOnlineDevList =
        reinterpret_cast<GetOnlineDevListFn>(librarySymbol(library, "GetOnlineDevList"));
    getDevFromDevList =
        reinterpret_cast<GetDevFromDevListFn>(librarySymbol(library, "GetDevFromDevList"));
    freeDevList = reinterpret_cast<FreeDevListFn>(librarySymbol(library, "FreeDevList"));
    lastProblem =
        reinterpret_cast<ParlinkLastProblemFn>(librarySymbol(library, "ParlinkLastProblem"));
    // ParlinkLastProblem is not part of this test, so load succeeds without it, and problem() then
    // returns an empty string.
    if (!getOnlineDevList || !getDevFromDevList || !freeDevList) {
        *error = "Parlink lacks its entry points";
        return false;
    }
    return true;
}

std::string ParlinkApi::problem() const {
    if (!lastProblem) return {};
    char text[1024];
    int n = lastProblem(text, sizeof text);
    // A count of zero or less from lastProblem means there is no reason to report.
    return n > 0 ? std::string(text) : std::string();
}

DeviceList::DeviceList(const ParlinkApi& api) : api_(api) {
    // A count of zero or less leaves an empty list with nothing to free.
    if (api_.getOnlineDevList(&head_) <= 0) head_ = nullptr;
    for (DevNode* n = head_; n; n = n->next) nodes_.push_back(n);
}

DeviceList::~DeviceList() {
    if (head_) api_.freeDevList(head_);
}

const uint8_t* DeviceList::deviceId(int index) const {
    return static_cast<const uint8_t*>(nodes_[size_t(index)]->record);
}

DevNode* DeviceList::take(int index) {
    DevNode* node = api_.getDevFromDevList(head_, index);
    if (node) {
        // Once a node is taken, the destructor no longer frees the chain.
        head_ = nullptr;
        nodes_.clear();
    }
    return node;
}

std::vector<DevNode*> DeviceList::takeSeveral(const std::vector<int>& indexes) {
    std::vector<DevNode*> kept(indexes.size(), nullptr);
    for (int i = 0; i < count(); ++i) {
        DevNode* node = nodes_[size_t(i)];
        // Unlinking each node first lets freeDevList release a single node, and it hands each kept
        // node out as a one-node list.
        node->next = nullptr;
        bool wanted = false;
        for (size_t k = 0; k < indexes.size(); ++k)
            if (indexes[k] == i) {
                kept[k] = node;
                wanted = true;
            }
        if (!wanted) api_.freeDevList(node);
    }
    head_ = nullptr;
    nodes_.clear();
    return kept;
}

const char* familyName(int kind) {
    switch (kind) {
        case PARLINK_KIND_PATH:
            return "path";
        case PARLINK_KIND_USB:
            return "libusb";
        default:
            return "unknown";
    }
}

}  // namespace bx::cli
