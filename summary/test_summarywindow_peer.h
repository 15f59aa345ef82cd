// What tests read inside the summary window.
#pragma once

#include "summary/summary.h"
#include "summary/summarywindow.h"

struct summarywindow_test_peer {
    static summary& list(summarywindow& w) { return w._list; }
    // The alpha while the window is inactive; 255 when it is not layered.
    static int inactive_opacity(const summarywindow& w) { return w._opacity; }
};
