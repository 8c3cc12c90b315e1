// Stand-ins for libParlink.so in start-up tests: the full one reports no
// programmer; built with FAKE_PARLINK_PARTIAL it lacks FreeDevList.
#include "usb/parlink.h"

extern "C" {

__attribute__((visibility("default"))) int GetOnlineDevList(DevNode** head) {
    *head = nullptr;
    return 0;
}

__attribute__((visibility("default"))) DevNode* GetDevFromDevList(DevNode*, int) {
    return nullptr;
}

#ifndef FAKE_PARLINK_PARTIAL
__attribute__((visibility("default"))) void FreeDevList(DevNode*) {}
#endif
}
