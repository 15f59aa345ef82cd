#include "window/icons/mascoticon.h"

#include <stdexcept>
#include <utility>

#include "text/win32error.h"

mascoticon::mascoticon(iconmodule module, icontable table)
    : _module(std::move(module)), _table(table), _size(table.iconsize())
{
}

mascoticon mascoticon::load(const iconmodule& module, int number)
{
    HMODULE handle = module.handle();
    // ERROR_INVALID_HANDLE stands in when the module reports no error code of its own.
    if (!handle) throw win32::error(module.error() ? module.error() : ERROR_INVALID_HANDLE);
    // Resource names are 16-bit; anything else would be truncated into another set.
    if (number <= 0 || number > 0xFFFF) throw win32::error(ERROR_RESOURCE_NAME_NOT_FOUND);
    HRSRC resource = FindResourceA(handle, MAKEINTRESOURCEA(number), "MASCOTICON");
    if (!resource) throw win32::error();
    DWORD bytes = SizeofResource(handle, resource);
    HGLOBAL loaded = LoadResource(handle, resource);
    if (!loaded) throw win32::error();
    auto data = static_cast<const unsigned char*>(LockResource(loaded));
    if (!data) throw win32::error();

    icontable table(data, bytes);
    // Groups listed behind a held frame are not looked up, so a missing one does not reject the
    // set.
    for (int group : table.shown()) {
        if (!FindResourceA(handle, MAKEINTRESOURCEA(group), RT_GROUP_ICON)) throw win32::error();
    }
    return mascoticon(module, table);
}

int mascoticon::select(int sequence)
{
    if (sequence < 0 || sequence >= icontable::sequences) {
        throw std::out_of_range("icon sequence");
    }
    _sequence = sequence;
    return frame(0);
}

int mascoticon::frame(int k)
{
    icontable::entry shown{defaulticon(), 0};
    if (_sequence >= 0) {
        if (k < 0 || k >= frames() || _table.at(_sequence, k).icon == 0) k = 0;
        _frame = k;
        shown = _table.at(_sequence, k);
    }
    HICON picture = nullptr;
    for (auto& [group, loaded] : _pictures)
        if (group == shown.icon) picture = loaded.get();
    if (!picture) {
        win32::icon loaded(
            static_cast<HICON>(LoadImageA(_module.handle(), MAKEINTRESOURCEA(shown.icon),
                                          IMAGE_ICON, _size, _size, LR_DEFAULTCOLOR)));
        picture = loaded.get();
        if (picture && _pictures.size() < kept)
            _pictures.emplace_back(shown.icon, std::move(loaded));
        else if (picture)
            _loose = std::move(loaded);
    }
    if (picture) {
        _shown = picture;
        if (_loose.get() != picture) _loose.reset();
    }
    return shown.duration * 50 / 3;
}

void mascoticon::resize(int pixels) noexcept
{
    if (pixels == _size) return;
    _size = pixels;
    // The picture shown stays until a frame at the new size replaces it.
    for (auto& [group, loaded] : _pictures)
        if (loaded.get() == _shown) _loose = std::move(loaded);
    _pictures.clear();
}
