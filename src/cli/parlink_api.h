// libParlink.so, loaded by name at run time as Braxo loads it, and the
// programmer list it hands out.
#pragma once

#include <string>
#include <vector>

#include "usb/parlink.h"

namespace bx::cli {

struct ParlinkApi {
    void* library = nullptr;
    GetOnlineDevListFn getOnlineDevList = nullptr;
    GetDevFromDevListFn getDevFromDevList = nullptr;
    FreeDevListFn freeDevList = nullptr;
    ParlinkLastProblemFn lastProblem = nullptr;  // may be missing

    ParlinkApi() = default;
    ~ParlinkApi();
    ParlinkApi(const ParlinkApi&) = delete;
    ParlinkApi& operator=(const ParlinkApi&) = delete;

    // Loads the library and binds its entry points; false with *error.
    bool load(std::string* error);
    // Why the last listing left a programmer out; empty when nothing was.
    std::string problem() const;
};

// The list of one GetOnlineDevList call; freed with FreeDevList unless taken.
class DeviceList {
  public:
    explicit DeviceList(const ParlinkApi& api);
    ~DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    int count() const { return int(nodes_.size()); }
    const DevNode& node(int index) const { return *nodes_[size_t(index)]; }
    // The 16-byte identification of the index-th programmer.
    const uint8_t* deviceId(int index) const;
    // Keeps the index-th node (a one-node list the caller frees) and closes
    // the others; the list is used up.
    DevNode* take(int index);
    // Keeps the nodes of the given indexes, each as a one-node list the
    // caller frees, in the order given; closes the others. The list is used up.
    std::vector<DevNode*> takeSeveral(const std::vector<int>& indexes);

  private:
    const ParlinkApi& api_;
    DevNode* head_ = nullptr;
    std::vector<DevNode*> nodes_;
};

// "path" (kind 1) or "libusb" (kind 2).
const char* familyName(int kind);

}  // namespace bx::cli
