#include "app/main_window_template.h"

#include "app/main_window_ids.h"

namespace bx::app {

using ui::ControlKind;

ui::DialogTemplate mainWindowTemplate() {
    ui::DialogTemplate t;
    t.id = kMainDialog;
    t.caption = "BRAXO";
    t.cx = 470;
    t.cy = 312;
    t.controls = {
        {kToolbar, ControlKind::Toolbar, "", 0, 0, 470, 34},

        // Programmer identification and the info line.
        {-1, ControlKind::Static, "编程器ID:", 7, 40, 38, 10},
        {kIdentEdit, ControlKind::Edit, "", 46, 38, 160, 13, ui::StyleReadOnly},
        {kInfoStatic, ControlKind::Static, "info", 214, 40, 249, 10},

        // Code files.
        {kCodeFileList, ControlKind::ListView, "", 7, 55, 400, 70,
         ui::StyleGridLines | ui::StyleFullRowSelect},
        {kAddFileButton, ControlKind::Button, "添加", 413, 55, 50, 14},
        {kRemoveFilesButton, ControlKind::Button, "移除", 413, 73, 50, 14},

        // Project options.
        {kLimitCheck, ControlKind::CheckBox, "限制次数", 7, 131, 46, 12},
        {kLimitEdit, ControlKind::Edit, "100", 55, 130, 50, 13, ui::StyleNumber, 10},
        {kFillCheck, ControlKind::CheckBox, "填充", 120, 131, 32, 12, ui::StyleDisabled},
        {kFillEdit, ControlKind::Edit, "FF", 154, 130, 24, 13, ui::StyleDisabled, 2},

        // Message log and the send box of a remote session (hidden).
        {kLogGroup, ControlKind::GroupBox, "消息", 7, 147, 456, 145},
        {kLogEdit, ControlKind::RichEdit, "", 13, 157, 444, 130,
         ui::StyleMultiline | ui::StyleReadOnly | ui::StyleVScroll},
        {kSendGroup, ControlKind::GroupBox, "发送窗", 7, 248, 456, 44, ui::StyleHidden},
        {kSendEdit, ControlKind::Edit, "", 13, 258, 390, 28,
         ui::StyleMultiline | ui::StyleVScroll | ui::StyleHidden},
        {kSendButton, ControlKind::Button, "发送", 409, 265, 48, 14, ui::StyleHidden},

        // Status line.
        {-1, ControlKind::Static, "型号:", 7, 298, 22, 10},
        {kModelStatic, ControlKind::Static, "", 30, 298, 112, 10},
        {-1, ControlKind::Static, "状态:", 146, 298, 22, 10},
        {kStatusStatic, ControlKind::Static, "", 169, 298, 70, 10},
        {-1, ControlKind::Static, "模式:", 244, 298, 22, 10},
        {kModeStatic, ControlKind::Static, "", 267, 298, 44, 10},
        {kProgressBar, ControlKind::ProgressBar, "", 315, 297, 148, 10},
    };
    return t;
}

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

}  // namespace bx::app
