// Parlink: the USB device library. Lists the attached programmers and hands
// out one device node per opened programmer; the node's operations hide which
// device family serves it. Loaded by name at run time (libParlink.so).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The library is built with hidden symbols; only these are exported.
#define PARLINK_API __attribute__((visibility("default")))

// Device families (DevNode.kind).
enum { PARLINK_KIND_PATH = 1, PARLINK_KIND_USB = 2 };

typedef int (*DevWriteFn)(void* record, const uint8_t* data, int length);
typedef int (*DevReadFn)(void* record, uint8_t* buffer, int length, int timeoutMs);
typedef int (*DevCheckFn)(void* record);
typedef int (*DevIdentifyFn)(void* record, uint8_t* out16);  // out may be null
typedef void (*DevCloseFn)(void* record);

// One attached, opened programmer. The record starts with the 16-byte device
// identification (12-byte unique id, u32 little-endian firmware version).
typedef struct DevNode {
    struct DevNode* next;
    void* record;
    DevWriteFn write;
    DevReadFn read;
    DevCheckFn check;
    DevIdentifyFn identify;
    DevCloseFn close;
    int32_t kind;
} DevNode;

// Interface identifiers of the two device families.
typedef struct ParlinkGuid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
} ParlinkGuid;

PARLINK_API extern const ParlinkGuid PARLINK_GUID_PATH;  // {C879181A-E914-4A5C-89B8-0D3DAD3E72C2}
PARLINK_API extern const ParlinkGuid PARLINK_GUID_USB;   // {9F543223-CEDE-4FA3-B376-A25CE9A30E74}

// Copies the index-th device path of the family into path (at least 512
// bytes): the socket path (kind 1) or /dev/bus/usb/BBB/DDD (kind 2). Results:
//   0   success
//   -1  the family's system interface cannot be used (libusb fails to start)
//   -7  the devices cannot be enumerated (device directory unreadable,
//       libusb cannot list devices)
//   -9  no device with that index
//   -10 the path does not fit 512 bytes
//   -11 guid or path is null, or guid names no family
PARLINK_API int BXOpenDevice(const ParlinkGuid* guid, char* path, int index);
// Builds the list of opened programmers; stores the head (null when empty)
// and returns the count. Kind 1 is probed first; kind 2 only when no kind-1
// programmer is present. A device that cannot be opened is left out.
PARLINK_API int GetOnlineDevList(DevNode** head);
// Keeps the index-th node, closes and frees the others; null (list kept) when
// index is not below the count.
PARLINK_API DevNode* GetDevFromDevList(DevNode* head, int index);
// Closes and frees every node of a list.
PARLINK_API void FreeDevList(DevNode* head);

// Why the last GetOnlineDevList left out a matching device (typically: a USB
// programmer the user may not open). Copies a one-line UTF-8 text, returns its
// length, 0 when nothing was left out.
PARLINK_API int ParlinkLastProblem(char* text, int capacity);

// Entry point types for callers that bind the library by name.
typedef int (*GetOnlineDevListFn)(DevNode**);
typedef DevNode* (*GetDevFromDevListFn)(DevNode*, int);
typedef void (*FreeDevListFn)(DevNode*);
typedef int (*ParlinkLastProblemFn)(char*, int);

#ifdef __cplusplus
}
#endif
