// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window over a history kept in a file, as the program keeps it:
// each test opens a fresh one and closes it again, the window before the
// store it writes to.

#include "../history/historytesting.h"
#include "formfixture.h"

#include <memory>

struct FormOnDisk {
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<StoreOnDisk> disk;
    std::unique_ptr<TForm1> form;

    // The window shown; the caller waits for it to be exposed.
    void open()
    {
        fx = std::make_unique<FormFixture>();
        disk = std::make_unique<StoreOnDisk>();
        disk->store->open();
        fx->env.history = disk->store.get();
        form = std::make_unique<TForm1>(fx->env);
        form->show();
    }
    void close()
    {
        form.reset();
        disk.reset();
        fx.reset();
    }
};
