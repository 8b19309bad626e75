// The module's one application object: constructed when the module is
// loaded (reading the video settings, the benchmark kind and the saver's
// settings), destroyed when it is unloaded.
#include "app/saver_app.h"

namespace {
CSaverApp gSaverApp;
}  // namespace
