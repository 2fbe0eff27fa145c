// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fundamental frequency of a stretch of sound, by the YIN method (cumulative
// mean normalised difference). Harmonics, which fool zero crossings and the
// loudest FFT bin, do not fool it.

#include <vector>

// Returns 0 when no period between minHz and maxHz stands out.
double EstimatePitchYin(const std::vector<float> &samples, int sampleRate, double minHz = 40.0, double maxHz = 2500.0);

double CentsBetween(double hz, double referenceHz);
double MidiNoteHz(int note);
