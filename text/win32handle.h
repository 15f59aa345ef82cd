// The Win32 handle kinds the program owns, one name each, with the call that releases it.
// Where a call gives INVALID_HANDLE_VALUE for a failure (files, searches), check that before
// handing the value over: the owners take null for "nothing".
#pragma once

#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <windows.h>

#include <wincrypt.h>

#include <sspi.h>

#include <memory>

#include "text/unique.h"

namespace win32 {
struct close_handle {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
struct find_close {
    void operator()(HANDLE search) const { FindClose(search); }
};
struct free_library {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
struct destroy_icon {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
struct delete_object {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct delete_dc {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct destroy_menu {
    void operator()(HMENU menu) const { DestroyMenu(menu); }
};
struct close_key {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
struct close_store {
    void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
struct free_certificate {
    void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};
struct free_chain {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};
struct free_context_buffer {
    void operator()(void* buffer) const { FreeContextBuffer(buffer); }
};
struct release_com {
    template <typename T> void operator()(T* object) const { object->Release(); }
};

using handle = unique<HANDLE, close_handle>;
using find_handle = unique<HANDLE, find_close>;
using library = unique<HMODULE, free_library>;
using icon = unique<HICON, destroy_icon>;
using gdiobject = unique<HGDIOBJ, delete_object>;
using bitmap = unique<HBITMAP, delete_object>;
using brush = unique<HBRUSH, delete_object>;
using font = unique<HFONT, delete_object>;
using dc = unique<HDC, delete_dc>;
using menu = unique<HMENU, destroy_menu>;
using key = unique<HKEY, close_key>;
using cert_store = unique<HCERTSTORE, close_store>;
using certificate = unique<PCCERT_CONTEXT, free_certificate>;
using certificate_chain = unique<PCCERT_CHAIN_CONTEXT, free_chain>;
// A buffer the security package allocated for us (a handshake token).
using context_buffer = unique<void*, free_context_buffer>;
// A COM interface pointer; the reference it holds is released once.
template <typename T> using com = std::unique_ptr<T, release_com>;
} // namespace win32
