// Reading the summary's list view back in tests, independently of the window's own code.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

// The text of one cell, as the control gives it to anyone who asks.
inline std::wstring cell(HWND list, int row, int column)
{
    wchar_t text[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return text;
}
