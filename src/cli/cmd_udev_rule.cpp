// braxo-cli udev-rule: a udev rule that lets the logged-in user open the USB
// programmers with the configured ids.
#include <cstdio>
#include <cstring>

#include "usb/usb_ids.h"

namespace bx::cli {

namespace {

const char kUsage[] =
    "usage: braxo-cli udev-rule\n"
    "\n"
    "Prints a udev rule that gives the user logged in at the seat access to\n"
    "the USB programmers (TAG+=\"uaccess\"). The programmers are recognised by\n"
    "the vendor:product ids in $PARLINK_USB_IDS (\"vid:pid,vid:pid\") and in\n"
    "the file parlink.ids of the data directory. Install it with:\n"
    "\n"
    "  braxo-cli udev-rule | sudo tee /etc/udev/rules.d/70-parlink.rules\n"
    "  sudo udevadm control --reload && sudo udevadm trigger\n"
    "\n"
    "then unplug and replug the programmer. Exit status 1 when no id is\n"
    "configured.\n";

}  // namespace

// Prints one udev rule line per configured USB id on stdout. Fails with exit 1 when no id is
// configured, and with exit 2 on any argument that is not a help flag.
int runUdevRule(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "braxo-cli udev-rule: unexpected argument '%s'\n", argv[i]);
        return 2;
    }
    int malformed = 0;
    // Malformed entries are skipped and counted through the out-parameter; the valid ones are
    // still returned.
    const std::vector<usb::UsbId> ids = usb::configuredUsbIds(&malformed);
    if (malformed)
        std::fprintf(stderr, "braxo-cli udev-rule: %d malformed id entr%s skipped\n", malformed,
                     malformed == 1 ? "y" : "ies");
    // Without ids not even the header is printed, so no empty rules file can be produced from this
    // output.
    if (ids.empty()) {
        std::fprintf(stderr,
                     "braxo-cli udev-rule: no programmer USB id configured: set PARLINK_USB_IDS "
                     "or list them in %s\n",
                     usb::usbIdsFile().c_str());
        return 1;
    }
    std::printf(
        "# USB programmers for Braxo: access for the user at the seat.\n"
        "# Install as /etc/udev/rules.d/70-parlink.rules (before 73-seat-late.rules).\n");
    for (const usb::UsbId& id : ids) {
        // %04x gives four lower-case, zero-padded hex digits. This is how udev's idVendor and
        // idProduct attributes read; vendor 0x1A86, for example, is printed as "1a86".
        std::printf(
            "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"%04x\", "
            "ATTR{idProduct}==\"%04x\", TAG+=\"uaccess\"\n",
            id.vendor, id.product);
    }
    return 0;
}

}  // namespace bx::cli
