/*
 * Folds two notification sources, session locking and console display power, into the two flags
 * behind watched(). The constructor registers the window for both, its messages must then be
 * passed to update, and the destructor withdraws the requests.
 */
#include "window/notify/presence.h"

#include <wtsapi32.h>

namespace {
// GUID_CONSOLE_DISPLAY_STATE, spelt out: the headers only declare it.
constexpr GUID console_display_state = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
} // namespace

presence::presence(HWND target)
    : _target(target), _session(WTSRegisterSessionNotification(target, NOTIFY_FOR_THIS_SESSION)),
      _display(RegisterPowerSettingNotification(target, &console_display_state,
                                                DEVICE_NOTIFY_WINDOW_HANDLE))
{
}

presence::~presence()
{
    // A request that failed left null or false here, so there is nothing to withdraw for it.
    if (_display) UnregisterPowerSettingNotification(_display);
    if (_session) WTSUnRegisterSessionNotification(_target);
}

bool presence::update(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message != WM_WTSSESSION_CHANGE && message != WM_POWERBROADCAST) return false;
    // The combined answer is compared, not the single flags: locking the session while the display
    // is already off returns false.
    bool const before = watched();
    if (message == WM_WTSSESSION_CHANGE) {
        if (wparam == WTS_SESSION_LOCK) _locked = true;
        if (wparam == WTS_SESSION_UNLOCK) _locked = false;
    } else if (wparam == PBT_POWERSETTINGCHANGE && lparam) {
        auto const* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lparam);
        // 0 off, 1 on, 2 dimmed: a dimmed display still shows the picture.
        if (IsEqualGUID(setting->PowerSetting, console_display_state) &&
            setting->DataLength >= sizeof(DWORD)) {
            DWORD state;
            CopyMemory(&state, setting->Data, sizeof state);
            _dark = state == 0;
        }
    }
    return watched() != before;
}
