#include "ScanHistory.h"
