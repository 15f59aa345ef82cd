// The command ids: the context menu's items (menu 1) and the commands that windows and
// threads send one another as WM_COMMAND. Plain defines, so that the resource script can
// include them too.
#pragma once

#define CMD_FETCH 1
#define CMD_SUMMARY 2
#define CMD_TRAYICON 10
#define CMD_SETTINGS 11
#define CMD_TOPMOST 12
#define CMD_SIGNIN 13
#define CMD_ABOUT 90
#define CMD_EXIT 99
#define CMD_LOGOFF 100
#define CMD_RETRY 101
#define CMD_SUSPEND 102
#define CMD_RESUME 103
#define CMD_NETWORK 104
#define CMD_NEWS_SUMMARY 105
