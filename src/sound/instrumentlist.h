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

// The program number an item selects; 0 for headings, blank items and program 0.
int ProgramOfItem(const QString &item);

// The program an item selects, program 0 included; none for headings and
// blank items, which select nothing.
std::optional<int> ProgramSelectedBy(const QString &item);
