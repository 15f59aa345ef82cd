// Where the mascot goes at start: its saved place, scaled from the monitor it was saved
// on to the one it is nearest now, and pulled back until a quarter of it shows.
// Portable: plain arithmetic.
#pragma once

#include "window/framework/keepvisible.h"

struct savedplace {
    long left = 0;
    long top = 0;
    long width = 0; // of the monitor the mascot was on
    long height = 0;
};

// `monitor`: the full rectangle of the monitor nearest to the saved square.
rectangle placemascot(const savedplace& saved, const rectangle& monitor, long size);

// value × numerator / denominator rounded half away from zero, as Win32's MulDiv; the
// value unchanged when the denominator is 0, where MulDiv answers -1.
long muldiv(long value, long numerator, long denominator);
