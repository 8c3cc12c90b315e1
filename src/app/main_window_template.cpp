/*
 * Describes the main window as data: a resizable dialog template listing each control with its id,
 * kind, caption, position, size and styles, the toolbar's buttons and the icon names of its image
 * list. The buttons refer to images by ToolImage value, and mainToolImages lists the names in that
 * value order, so inserting a name shifts every later index.
 */
#include "app/main_window_template.h"

#include "app/main_window_ids.h"

namespace bx::app {

using ui::ControlKind;

ui::DialogTemplate mainWindowTemplate() {
    ui::DialogTemplate t;
    t.id = kMainDialog;
    t.caption = "BRAXO";
    // The width matches the toolbar's 545; the log group ends at 7 + 531 = 538, leaving the same
    // 7-unit margin on the right.
    t.cx = 545;
    t.cy = 312;
    t.resizable = true;  // the log grows with the window
    // The send group, edit and button start hidden inside the log group's area: rows 248 to 292
    // against 147 to 292. So showing them only works with the log shrunk, as showChatBox does.
    t.controls = {
        {kToolbar, ControlKind::Toolbar, "", 0, 0, 545, 34, ui::StyleAnchorRight},

        // Programmer identification and the info line.
        {-1, ControlKind::Static, "编程器ID:", 7, 40, 38, 10},
        {kIdentEdit, ControlKind::Edit, "", 46, 38, 160, 13, ui::StyleReadOnly},
        {kInfoStatic, ControlKind::Static, "info", 214, 40, 324, 10, ui::StyleAnchorRight},

        // Code files.
        {kCodeFileList, ControlKind::ListView, "", 7, 55, 478, 70,
         ui::StyleGridLines | ui::StyleFullRowSelect | ui::StyleAnchorRight},
        {kAddFileButton, ControlKind::Button, "添加", 491, 55, 47, 14, ui::StyleMoveRight},
        {kRemoveFilesButton, ControlKind::Button, "移除", 491, 73, 47, 14, ui::StyleMoveRight},

        // Project options.
        {kLimitCheck, ControlKind::CheckBox, "限制次数", 7, 131, 46, 12},
        {kLimitEdit, ControlKind::Edit, "100", 55, 130, 50, 13, ui::StyleNumber, 10},
        {kFillCheck, ControlKind::CheckBox, "填充", 120, 131, 32, 12, ui::StyleDisabled},
        {kFillEdit, ControlKind::Edit, "FF", 154, 130, 24, 13, ui::StyleDisabled, 2},

        // Message log and the send box of a remote session (hidden).
        {kLogGroup, ControlKind::GroupBox, "消息", 7, 147, 531, 145,
         ui::StyleAnchorRight | ui::StyleAnchorBottom},
        {kLogEdit, ControlKind::RichEdit, "", 13, 157, 519, 130,
         ui::StyleMultiline | ui::StyleVScroll | ui::StyleDropAsciiKeys | ui::StyleAnchorRight |
             ui::StyleAnchorBottom},
        {kSendGroup, ControlKind::GroupBox, "发送窗", 7, 248, 531, 44,
         ui::StyleHidden | ui::StyleMoveDown | ui::StyleAnchorRight},
        {kSendEdit, ControlKind::Edit, "", 13, 258, 465, 28,
         ui::StyleMultiline | ui::StyleVScroll | ui::StyleHidden | ui::StyleMoveDown |
             ui::StyleAnchorRight},
        {kSendButton, ControlKind::Button, "发送", 484, 265, 48, 14,
         ui::StyleHidden | ui::StyleMoveDown | ui::StyleMoveRight},

        // Status line.
        {-1, ControlKind::Static, "型号:", 7, 298, 22, 10, ui::StyleMoveDown},
        {kModelStatic, ControlKind::Static, "", 30, 298, 112, 10, ui::StyleMoveDown},
        {-1, ControlKind::Static, "状态:", 146, 298, 22, 10, ui::StyleMoveDown},
        {kStatusStatic, ControlKind::Static, "", 169, 298, 70, 10, ui::StyleMoveDown},
        {-1, ControlKind::Static, "模式:", 244, 298, 22, 10, ui::StyleMoveDown},
        {kModeStatic, ControlKind::Static, "", 267, 298, 44, 10, ui::StyleMoveDown},
        {kProgressBar, ControlKind::ProgressBar, "", 315, 297, 223, 10,
         ui::StyleMoveDown | ui::StyleAnchorRight},
    };
    // kFillCheck and kFillEdit are created disabled, and refreshState leaves them as they are.
    return t;
}

// kCmdBlankCheck and kCmdErase are listed, but refreshState hides both in every state. Entries
// with command 0 carry no image or tip and sit between the button groups.
std::vector<ui::ToolButton> mainToolButtons() {
    return {
        {kCmdRemote, kImgRemote, "远程连接"},
        {kCmdConnect, kImgConnect, "连接编程器"},
        {0, 0, ""},
        {kCmdChipConfig, kImgChipConfig, "芯片配置"},
        {kCmdBlankCheck, kImgBlankCheck, "空片检查"},
        {kCmdErase, kImgErase, "擦除"},
        {kCmdDownload, kImgDownload, "下载"},
        {0, 0, ""},
        {kCmdFirmwareUpdate, kImgFirmwareUpdate, "固件更新"},
        {0, 0, ""},
        {kCmdAbout, kImgAbout, "关于"},
    };
}

// kImgRemoteBusy and kImgConnectBlinkB both use "network-idle", so those two indices show the same
// icon.
std::vector<std::string> mainToolImages() {
    return {
        "network-workgroup",           // kImgRemote
        "network-wired-disconnected",  // kImgConnect
        "preferences-system",          // kImgChipConfig
        "edit-find",                   // kImgBlankCheck
        "edit-clear",                  // kImgErase
        "document-send",               // kImgDownload
        "system-software-update",      // kImgFirmwareUpdate
        "help-about",                  // kImgAbout
        "network-transmit-receive",    // kImgRemoteBlinkOn
        "network-idle",                // kImgRemoteBusy
        "network-wired",               // kImgConnectBlinkA
        "network-idle",                // kImgConnectBlinkB
        "network-server",              // kImgServerConnect
        "network-receive",             // kImgServerBlinkB
        "network-transmit",            // kImgServerBlinkA
    };
}

}  // namespace bx::app
