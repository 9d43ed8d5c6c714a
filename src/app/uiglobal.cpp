#include "uiglobal.h"

MPanel *gwPanel1 = nullptr;
MPanel *gwPanel2 = nullptr;
MPanel *gwActivePanel = nullptr;
