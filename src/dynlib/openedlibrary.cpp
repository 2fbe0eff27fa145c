// SPDX-License-Identifier: GPL-3.0-or-later
#include "dynlib/openedlibrary.h"

#ifdef _WIN32
#include <windows.h>

OpenedLibrary::OpenedLibrary(const char *name) : handle_(reinterpret_cast<void *>(LoadLibraryA(name))) {}

void *OpenedLibrary::symbol(const char *name) const
{
    return handle_ ? reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}
#else
#include <dlfcn.h>

// Its own symbols kept to itself, so that they meet none of another copy.
OpenedLibrary::OpenedLibrary(const char *name) : handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}

void *OpenedLibrary::symbol(const char *name) const
{
    return handle_ ? dlsym(handle_, name) : nullptr;
}
#endif
