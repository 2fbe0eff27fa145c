// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The instrument list: the 128 General MIDI programs under Chinese family
// headings, as the list box shows them.

#include <QStringList>

#include <optional>

// The items as designed, with the runs of spaces that align the Chinese names.
QStringList DesignInstrumentItems();

// Each item with every run of spaces shortened: two spaces become one, three
// passes over, left to right.
QStringList PrepareInstrumentList(const QStringList &items);

// The program an item selects, program 0 included: its first three
// characters, cut at a space, read as a decimal number. None for headings and
// blank items, which select nothing.
std::optional<int> ProgramSelectedBy(const QString &item);
