// Reading another program's windows the way any outside tool can: tooltip texts, list-view
// cells and item rectangles. Common-control messages that carry pointers are not carried
// across processes, so the structures and buffers live in memory allocated inside the
// window's own process.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <string>

class remote {
public:
    remote(HWND owner, std::size_t bytes)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(owner, &pid);
        _process =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (_process)
            _base = static_cast<char*>(
                VirtualAllocEx(_process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE));
    }
    ~remote()
    {
        if (_base) VirtualFreeEx(_process, _base, 0, MEM_RELEASE);
        if (_process) CloseHandle(_process);
    }
    remote(const remote&) = delete;
    remote& operator=(const remote&) = delete;

    explicit operator bool() const { return _base != nullptr; }
    // The address, in the other process, of the byte at `offset`.
    template <typename T = void> T* at(std::size_t offset) const
    {
        return reinterpret_cast<T*>(_base + offset);
    }
    void put(std::size_t offset, const void* data, std::size_t bytes) const
    {
        WriteProcessMemory(_process, _base + offset, data, bytes, nullptr);
    }
    void get(std::size_t offset, void* data, std::size_t bytes) const
    {
        ReadProcessMemory(_process, _base + offset, data, bytes, nullptr);
    }

private:
    HANDLE _process = nullptr;
    char* _base = nullptr;
};

// The text of the first tool of a tooltip window of any process.
inline std::wstring tooltext(HWND tooltip)
{
    constexpr std::size_t textat = 1024, chars = 1024;
    remote memory(tooltip, textat + chars * sizeof(wchar_t));
    if (!memory || !SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0)) return {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    memory.put(0, &tool, sizeof tool);
    if (!SendMessageW(tooltip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(memory.at(0))))
        return {};
    memory.get(0, &tool, sizeof tool);
    tool.lpszText = memory.at<wchar_t>(textat);
    memory.put(0, &tool, sizeof tool);
    wchar_t zero = 0;
    memory.put(textat, &zero, sizeof zero);
    SendMessageW(tooltip, TTM_GETTEXTW, chars, reinterpret_cast<LPARAM>(memory.at(0)));
    std::wstring text(chars, L'\0');
    memory.get(textat, text.data(), (chars - 1) * sizeof(wchar_t));
    text.resize(text.find(L'\0'));
    return text;
}

inline int rows(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

inline std::wstring listcell(HWND list, int row, int column)
{
    constexpr std::size_t textat = 256, chars = 512;
    remote memory(list, textat + chars * sizeof(wchar_t));
    if (!memory) return {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = memory.at<wchar_t>(textat);
    item.cchTextMax = chars;
    memory.put(0, &item, sizeof item);
    auto length = SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(memory.at(0)));
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    memory.get(textat, text.data(), text.size() * sizeof(wchar_t));
    return text;
}

// The item's whole rectangle in the list's client coordinates.
inline RECT itemrect(HWND list, int row)
{
    RECT rect{};
    rect.left = LVIR_BOUNDS;
    remote memory(list, sizeof rect);
    if (!memory) return {};
    memory.put(0, &rect, sizeof rect);
    SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(memory.at(0)));
    memory.get(0, &rect, sizeof rect);
    return rect;
}
