// The libraries linked into Ricochet's WebAssembly image, as the libraries
// service lists them (os/web/built_in_libraries.h): the module (libHVKRC.so),
// the video plug-ins in its plugins/ directory, and the image itself, which
// holds the localization library. A host program adds its own record (what
// it lends to the module) with UseImage, before the module is used.
#pragma once

#include "os/web/built_in_libraries.h"

namespace web {

// Makes the image's table, with `host` as the main program, the one the
// libraries service answers from.
void UseImage(const os::web::BuiltInLibrary* host);

}  // namespace web
