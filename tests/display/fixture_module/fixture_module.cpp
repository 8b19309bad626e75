// A library that carries resources of its own (fixtures/fixture_module.rc),
// loaded by the display tests to read another module's resources.
#include "os/types.h"

extern "C" HV_EXPORT int FixtureModuleMarker() { return 210; }
