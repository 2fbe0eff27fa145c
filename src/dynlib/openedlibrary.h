// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A shared library opened when first needed instead of linked, so that it,
// and the libraries it brings, load only in the runs that use it (aubio for
// the microphone, libcurl for the version check, libzip for packed scores).
// It stays open for the rest of the run.

class OpenedLibrary
{
  public:
    // `name` as the system's loader looks it up: "libcurl.so.4".
    explicit OpenedLibrary(const char *name);
    OpenedLibrary(const OpenedLibrary &) = delete;
    OpenedLibrary &operator=(const OpenedLibrary &) = delete;

    bool isOpen() const { return handle_ != nullptr; }

    // Sets `function` to the library's function `name`; false (and null)
    // when the library is not open or has no such function.
    template <class F> bool take(const char *name, F &function) const
    {
        function = reinterpret_cast<F>(symbol(name));
        return function != nullptr;
    }

  private:
    void *symbol(const char *name) const;
    void *handle_ = nullptr;
};
