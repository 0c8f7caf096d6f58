// Host notifications: broadcast codes that plug-ins subscribe to with a parameter of their own.
#pragma once

#include "hostapi.h"

struct NotifyInfo {
  int intcode;
  void* callParam;
};
using NOTIFYPROC = void (*)(void* param, NotifyInfo* info);

// Codes the host itself broadcasts. Any other code can be broadcast as well.
constexpr int NOTIFY_SYSTEM_PRE_RESET = 0x5;
constexpr int NOTIFY_SYSTEM_PRE_NEW = 0x7;
constexpr int NOTIFY_FILE_PRE_OPEN = 0x9;
constexpr int NOTIFY_FILE_POST_OPEN = 0xA;
constexpr int NOTIFY_FILE_PRE_MERGE = 0xB;
constexpr int NOTIFY_FILE_POST_MERGE = 0xC;
constexpr int NOTIFY_FILE_PRE_SAVE = 0xD;
constexpr int NOTIFY_FILE_POST_SAVE = 0xE;
constexpr int NOTIFY_PRE_RENDER = 0x14;        // 20
constexpr int NOTIFY_POST_RENDER = 0x15;       // 21
constexpr int NOTIFY_PRE_RENDERFRAME = 0x16;   // 22, call parameter: the render context
constexpr int NOTIFY_POST_RENDERFRAME = 0x17;  // 23, call parameter: the render context
constexpr int NOTIFY_NODE_RENAMED = 0x1E;      // 30, call parameter: the node
constexpr int NOTIFY_NODE_LINKED = 0x3B;       // 59, call parameter: the child node
constexpr int NOTIFY_NODE_UNLINKED = 0x3C;     // 60, call parameter: the child node
constexpr int NOTIFY_NODES_GROUPED = 0x45;     // 69, nodes became members of a new group, call parameter: its head
constexpr int NOTIFY_NODES_UNGROUPED = 0x47;   // 71, a group was dissolved, its members set free
constexpr int NOTIFY_SCENE_UNDO = 0x61;        // 97, after a step was undone
constexpr int NOTIFY_SCENE_REDO = 0x62;        // 98, after a step was redone
constexpr int NOTIFY_SYSTEM_STARTUP = 0x50;
constexpr int NOTIFY_COLOR_CHANGE = 0x55;
constexpr int NOTIFY_SYSTEM_SHUTDOWN2 = 0x52;  // 82

// Subscribes proc with param to code; the same (proc, param, code) only once. Returns 1.
HOSTAPI int RegisterNotification(NOTIFYPROC proc, void* param, int code);
// Unsubscribes; returns 1 when the subscription existed.
HOSTAPI int UnRegisterNotification(NOTIFYPROC proc, void* param, int code);
// Unsubscribes (proc, param) from every code.
HOSTAPI int UnRegisterNotification(NOTIFYPROC proc, void* param);
// Calls every subscriber of code in the order they subscribed. A subscriber removed during
// the broadcast is not called afterwards; one added during it waits for the next broadcast.
HOSTAPI void BroadcastNotification(int code, void* callParam = nullptr);
