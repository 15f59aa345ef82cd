/*
 * Edits one mailbox's section of the settings: `initialize` reads its keys into the controls, and
 * `finish` checks the fields and is the only path that writes. `_opened` keeps the name the dialog
 * started with and `_before` the keys as read; at OK these decide what carries over from the old
 * section. A browser sign-in can run meanwhile: `sign_in` starts or cancels it, `other` takes its
 * outcome into `_token`, and `show_signin` brings button and state text up to date after each such
 * step.
 */
#include "dialogs/mailboxdlg.h"

#include <mmsystem.h>
#include <shlwapi.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/abbreviate.h"
#include "dialogs/sounds_win32.h"
#include "dialogs/uridlg.h"
#include "mailbox/oauth/mailbox_account.h"
#include "mailbox/protocol/scheme.h"
#include "resources/resource.h"
#include "setting/mailboxkeys.h"
#include "setting/password.h"
#include "setting/repository.h"
#include "setting/section.h"
#include "text/ascii.h"
#include "text/uri.h"
#include "text/win32.h"

namespace {
const registry_sounds user_sounds;

const char* const server_examples[] = {
    "imap+ssl://user%40example.com@imap.gmail.com/",
    "pop+ssl://user@pop.mail.yahoo.com/",
};

// The two editor commands open the Wanderlust folder "%inbox", which is no variable.
const char* const mailer_examples[] = {
    "https://mail.google.com/",
    "http://mail.yahoo.com/",
    "\"%ProgramFiles%\\Windows Live\\Mail\\wlmail.exe\"",
    "\"%ProgramFiles%\\Outlook Express\\msimn.exe\"",
    "emacsclientw.exe -e (wl) -e \"(wl-folder-goto-folder-subr \\\"%inbox\\\")\"",
    "gnudoitw.exe (wl)(wl-folder-goto-folder-subr \\\"%inbox\\\")",
};

void add_item(HWND combo, const std::string& text)
{
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The edit fields count characters, not the bytes of the ANSI code page.
int characters(std::string_view text)
{
    return static_cast<int>(to_wide(text).size());
}

std::string message(UINT id)
{
    return load_text(GetModuleHandleW(nullptr), id);
}

// Whether the file holds a section of that name, keys or none: writing under the name
// would go into it.
bool taken(const std::string& name)
{
    auto sections = setting::current().sections();
    return std::any_of(sections.begin(), sections.end(), [&](const std::string& section) {
        return setting::same_section(section, name);
    });
}
} // namespace

mailboxdlg::mailboxdlg(std::string mailbox) : mailboxdlg(std::move(mailbox), user_sounds) {}

mailboxdlg::mailboxdlg(std::string mailbox, const sound_registry& registry)
    : name(mailbox), _opened(std::move(mailbox)), _registry(registry)
{
}

void mailboxdlg::initialize()
{
    // For a new mailbox the name is empty and these defaults fill the controls, with `_before`
    // left at its defaults too.
    setting::mailboxkeys keys;
    if (!name.empty()) {
        SetDlgItemTextA(hwnd(), IDC_MAILBOX_NAME, name.c_str());
        keys = setting::mailboxkeys::read(*setting::mailbox_section(name), setting::read_password);
        _before = keys;
        SetDlgItemTextA(hwnd(), IDC_MAILBOX_SERVER, keys.uri.c_str());
        SetDlgItemTextA(hwnd(), IDC_MAILBOX_PASSWORD, keys.password.c_str());
    }
    int ip = keys.ip, verify = keys.verify, period = static_cast<int>(keys.minutes);
    int immediately = keys.immediately;
    std::string sound = setting::mailboxkeys::whole(keys.sound);
    std::string mailer = setting::mailboxkeys::whole(keys.mua);
    HWND servers = GetDlgItem(hwnd(), IDC_MAILBOX_SERVER);
    for (const char* example : server_examples) add_item(servers, example);
    fit_list(IDC_MAILBOX_SERVER);

    HWND ips = GetDlgItem(hwnd(), IDC_MAILBOX_IP);
    for (const auto& item : load_list(IDS_IP_VERSIONS)) add_item(ips, item);
    // Version 4 sits at list position 1, version 6 at 2, and anything else shows position 0;
    // `finish` maps the positions back.
    SendMessageW(ips, CB_SETCURSEL, ip == 4 ? 1 : ip == 6 ? 2 : 0, 0);

    HWND levels = GetDlgItem(hwnd(), IDC_MAILBOX_VERIFY);
    for (const auto& item : load_list(IDS_VERIFY_LEVELS)) add_item(levels, item);
    // The level is its own list position; a value outside 0 to 3 leaves the box without a
    // selection.
    SendMessageW(levels, CB_SETCURSEL, verify >= 0 && verify <= 3 ? verify : -1, 0);

    spin(IDC_MAILBOX_PERIOD_SPIN, period, 32767);
    CheckDlgButton(hwnd(), IDC_MAILBOX_IMMEDIATE, immediately ? BST_CHECKED : BST_UNCHECKED);

    // Must come before the loop below: it fills `sounds`, the map from shown name to stored value
    // that `play` and `finish` look up again.
    std::string shown = list_system_sounds(sounds, sound, _registry);
    SetDlgItemTextA(hwnd(), IDC_MAILBOX_SOUND, shown.c_str());
    HWND sound_list = GetDlgItem(hwnd(), IDC_MAILBOX_SOUND);
    for (const auto& entry : sounds) add_item(sound_list, entry.first);
    fit_list(IDC_MAILBOX_SOUND);

    SetDlgItemTextA(hwnd(), IDC_MAILBOX_MAILER, mailer.c_str());
    HWND mailers = GetDlgItem(hwnd(), IDC_MAILBOX_MAILER);
    // Shown with the variables expanded; `finish` puts the references back through
    // `abbreviate_path`.
    for (const char* example : mailer_examples) add_item(mailers, expand_env(example));
    fit_list(IDC_MAILBOX_MAILER);
    // Reads the server field, so it has to follow the filling of that field.
    show_signin();
}

bool mailboxdlg::keeps_signin(uri::parts const& server) const
{
    auto const before = uri::parse(_before.uri);
    return !_before.token.empty() && text::same_letters(before.host, server.host) &&
           before.user == server.user;
}

void mailboxdlg::show_signin()
{
    auto const server = uri::parse(text(IDC_MAILBOX_SERVER));
    // A running sign-in keeps the button visible even if the server was edited meanwhile, because
    // that button is also the way to cancel it.
    bool const shown = _signin || oauth::offers_signin(_before, server);
    for (int id : {IDC_MAILBOX_SIGNIN, IDC_MAILBOX_SIGNIN_STATE})
        ShowWindow(GetDlgItem(hwnd(), id), shown ? SW_SHOW : SW_HIDE);
    UINT const state = _signin                          ? IDS_SIGNIN_WAITING
                       : _token || keeps_signin(server) ? IDS_SIGNED_IN
                                                        : IDS_NOT_SIGNED_IN;
    SetDlgItemTextA(hwnd(), IDC_MAILBOX_SIGNIN_STATE, message(state).c_str());
    SetDlgItemTextA(hwnd(), IDC_MAILBOX_SIGNIN,
                    message(_signin ? IDS_SIGNIN_CANCEL : IDS_SIGNIN_BUTTON).c_str());
}

namespace {
// The page the browser shows at the end, in the user's language.
std::string page(UINT id)
{
    // Resource texts are in the ANSI code page; the detour through UTF-16 gives the UTF-8 that the
    // page declares.
    auto const words = to_narrow(to_wide(message(id)), CP_UTF8);
    return "<!doctype html><meta charset=\"utf-8\"><title>nurvo</title><p>" + words + "</p>";
}
} // namespace

void mailboxdlg::sign_in()
{
    if (_signin) {
        // Destroying the object cancels the wait and joins its thread. A message it had already
        // posted then finds `_signin` empty in `other` and is ignored.
        _signin.reset();
        show_signin();
        return;
    }
    auto const server = uri::parse(text(IDC_MAILBOX_SERVER));
    // `fail` throws and so leaves the handler by itself; after a plain `balloon`, as below, the
    // return is needed.
    if (server.host.empty()) fail(IDC_MAILBOX_SERVER, message(IDS_NO_HOST));
    auto const account = oauth::account_of(_before, server);
    if (!account.complete()) {
        balloon(IDC_MAILBOX_SIGNIN, message(IDS_REASON_NO_CLIENT));
        return;
    }
    try {
        _signin = std::make_unique<browser_signin>(
            hwnd(), signin_done, account, server.user,
            oauth::signin::pages{page(IDS_SIGNIN_PAGE), page(IDS_SIGNIN_REFUSED_PAGE)});
    } catch (std::exception const& e) {
        // The constructor threw, so `_signin` is still empty, the button still means "start", and
        // there is no new state to show.
        balloon(IDC_MAILBOX_SIGNIN, message(IDS_SIGNIN_FAILED) + " " + e.what());
        return;
    }
    show_signin();
}

bool mailboxdlg::other(UINT msg, WPARAM, LPARAM)
{
    if (msg != signin_done || !_signin) return false;
    auto const result = _signin->take();
    // Nothing to take means that the message came from an earlier, cancelled sign-in while a new
    // one is waiting; that one must go on.
    if (!result) return true;
    _signin.reset();
    // Only the refresh token is kept, so an answer without one counts as failed even if it carries
    // no error. A cancel or time-out has neither tokens nor error text and passes both branches
    // without a balloon.
    if (result->tokens && result->tokens->error.empty() && !result->tokens->refresh_token.empty()) {
        _token = result->tokens->refresh_token;
    } else if (!result->error.empty() || result->tokens) {
        auto const why = result->tokens ? result->tokens->error : result->error;
        balloon(IDC_MAILBOX_SIGNIN, message(IDS_SIGNIN_FAILED) + " " + why);
    }
    show_signin();
    return true;
}

void mailboxdlg::edit_server()
{
    uridlg server(uri::parse(text(IDC_MAILBOX_SERVER)));
    if (server.run(IDD_SERVER, hwnd()) == 1)
        SetDlgItemTextA(hwnd(), IDC_MAILBOX_SERVER, uri::compose(server.parts).c_str());
}

void mailboxdlg::play()
{
    std::string sound = text(IDC_MAILBOX_SOUND);
    if (sound.empty()) return;
    // A name from the list is turned into its stored value; other text is played as typed.
    auto entry = sounds.find(sound);
    if (entry != sounds.end()) sound = entry->second;
    // PathFindExtensionA points at the terminating zero when there is no extension: "ding.wav" is
    // played as a file, "SystemAsterisk" as a system alias.
    DWORD kind = *PathFindExtensionA(sound.c_str()) ? SND_FILENAME : SND_ALIAS;
    PlaySoundA(sound.c_str(), nullptr, SND_ASYNC | SND_NODEFAULT | SND_NOWAIT | kind);
}

bool mailboxdlg::command(WORD id, WORD code)
{
    switch (id) {
    case IDC_MAILBOX_SERVER_EDIT:
        edit_server();
        // The edit notification below reports the user's own changes to the field, so text set by
        // the server dialog needs this explicit refresh.
        show_signin();
        return true;
    case IDC_MAILBOX_SERVER:
        if (code == CBN_EDITCHANGE || code == CBN_SELCHANGE) show_signin();
        return false;
    case IDC_MAILBOX_SIGNIN:
        sign_in();
        return true;
    case IDC_MAILBOX_SOUND_BROWSE: {
        std::string file = open_file(IDS_SOUND_FILTER, false, expand_env("%SystemRoot%\\Media"));
        if (!file.empty()) SetDlgItemTextA(hwnd(), IDC_MAILBOX_SOUND, file.c_str());
        return true;
    }
    case IDC_MAILBOX_SOUND_PLAY:
        play();
        return true;
    case IDC_MAILBOX_MAILER_BROWSE: {
        // Quoted, unlike the sound file, because this field is a command line in which a space
        // would end the program's path.
        std::string file = open_file(IDS_PROGRAM_FILTER, true, expand_env("%ProgramFiles%"));
        if (!file.empty()) SetDlgItemTextA(hwnd(), IDC_MAILBOX_MAILER, file.c_str());
        return true;
    }
    default:
        return dialog::command(id, code);
    }
}

// For a change of spelling only, such as "Work" to "WORK", where both names mean one section.
void mailboxdlg::rename_section(const std::string& renamed)
{
    // The keys were just written into the old section itself, under its old spelling; it
    // is written again whole under the new one, with the keys the dialog does not edit.
    auto old = setting::mailbox_section(_opened);
    // All values must be in memory before the erase, and the erase must precede the writing: done
    // afterwards, it would remove the section just written.
    std::vector<std::pair<std::string, std::string>> values;
    for (auto& key : old->keys()) values.emplace_back(key, old->read(key));
    setting::current().erase(_opened);
    auto section = setting::mailbox_section(renamed);
    for (const auto& [key, value] : values) section->write(key, value);
}

// Every check comes before the first write. `fail` throws, which skips the rest and leaves the
// dialog open with the settings untouched.
void mailboxdlg::finish(bool ok)
{
    if (!ok) {
        _signin.reset();
        return dialog::finish(false);
    }

    std::string renamed = text(IDC_MAILBOX_NAME);
    if (renamed.empty()) fail(IDC_MAILBOX_NAME, message(IDS_REQUIRED));
    if (setting::is_special(renamed)) fail(IDC_MAILBOX_NAME, message(IDS_BAD_CHARACTER), 0, 1);
    std::size_t bad = uri::npos;
    // Finds the earliest reserved character, so the selection lands on the first one in the name;
    // a character that does not occur yields npos and never wins the minimum.
    for (char c : setting::current().reserved()) bad = std::min(bad, uri::find(renamed, c));
    if (bad != uri::npos) {
        // Turns the byte position into a character position: after two double-byte characters,
        // byte 4 becomes 2, and characters 2 to 3 are selected.
        int at = characters(std::string_view(renamed).substr(0, bad));
        fail(IDC_MAILBOX_NAME, message(IDS_BAD_CHARACTER), at, at + 1);
    }
    // "Work" renamed to "WORK" is the same section, not another mailbox's.
    bool same = setting::same_section(renamed, _opened);
    if (!same && taken(renamed)) fail(IDC_MAILBOX_NAME, message(IDS_NAME_EXISTS));
    std::string server = text(IDC_MAILBOX_SERVER);
    if (server.empty()) fail(IDC_MAILBOX_SERVER, message(IDS_REQUIRED));
    // Caught here rather than by the first fetch, whose error would not say what is wrong.
    uri::parts address = uri::parse(server);
    if (!scheme::find(address.scheme)) fail(IDC_MAILBOX_SERVER, message(IDS_BAD_SCHEME));
    if (address.host.empty()) fail(IDC_MAILBOX_SERVER, message(IDS_NO_HOST));

    // The memory that the server was upgraded to TLS belongs to that server: it stays while
    // the server does (a renamed mailbox takes it along) and goes when the server is edited.
    setting::mailboxkeys keys;
    if (!_opened.empty()) {
        auto before = setting::mailbox_section(_opened);
        // Compared as whole text, so any edit of the address, even of its path, drops the value.
        // It is read before `keys.write`, which may go into this same section.
        if (before->read(setting::mailboxkeys::uri_key) == server)
            keys.tls = before->read(setting::mailboxkeys::tls_key);
    }
    keys.uri = server;
    keys.password = text(IDC_MAILBOX_PASSWORD);
    // The sign-in belongs to the account on that server; the endpoints and client written
    // by hand stay whatever the server.
    keys.oauth_authorize = _before.oauth_authorize;
    keys.oauth_token = _before.oauth_token;
    keys.oauth_scope = _before.oauth_scope;
    keys.oauth_client = _before.oauth_client;
    keys.oauth_secret = _before.oauth_secret;
    keys.oauth2 = _before.oauth2;
    if (keeps_signin(address)) keys.token = _before.token;
    // A sign-in finished in this dialog replaces the kept token and turns OAuth on.
    if (_token) {
        keys.oauth2 = true;
        keys.token = *_token;
    }

    auto ip = SendDlgItemMessageW(hwnd(), IDC_MAILBOX_IP, CB_GETCURSEL, 0, 0);
    // Reverse of the mapping in `initialize`; no selection also ends as 0.
    keys.ip = ip == 1 ? 4 : ip == 2 ? 6 : 0;
    keys.verify =
        static_cast<int>(SendDlgItemMessageW(hwnd(), IDC_MAILBOX_VERIFY, CB_GETCURSEL, 0, 0));

    BOOL number = FALSE;
    keys.minutes = GetDlgItemInt(hwnd(), IDC_MAILBOX_PERIOD, &number, FALSE);
    keys.immediately = IsDlgButtonChecked(hwnd(), IDC_MAILBOX_IMMEDIATE) == BST_CHECKED;

    if (std::string sound = text(IDC_MAILBOX_SOUND); !sound.empty()) {
        auto entry = sounds.find(sound);
        // A listed name is stored as its mapped value, other text as a path with folder
        // references: "C:\Program Files\a.wav" becomes "%ProgramFiles%\a.wav" where the variable
        // has that value.
        keys.sound = entry != sounds.end() ? entry->second : abbreviate_path(sound);
    }
    if (std::string mailer = text(IDC_MAILBOX_MAILER); !mailer.empty())
        keys.mua = abbreviate_path(mailer);
    keys.write(*setting::mailbox_section(renamed), setting::write_password);

    // Compared by exact spelling. A new spelling of the same section is rewritten, a different
    // name has its old section erased now that the new one exists, and a new mailbox has nothing
    // to erase.
    if (renamed != _opened) {
        if (same)
            rename_section(renamed);
        else if (!_opened.empty())
            setting::current().erase(_opened);
        name = renamed;
    }
    // Last, so that an exception while storing leaves the dialog open.
    dialog::finish(true);
}
