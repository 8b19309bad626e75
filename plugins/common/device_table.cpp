// (DeviceTable is a template; this unit keeps the library non-empty on every toolchain.)
#include "common/device_table.h"
