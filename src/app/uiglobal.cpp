// SPDX-License-Identifier: GPL-2.0-or-later
#include "uiglobal.h"

// Defines the panel pointers shared across the widget layer, initially null.
MPanel *gwPanel1 = nullptr;
MPanel *gwPanel2 = nullptr;
MPanel *gwActivePanel = nullptr;
