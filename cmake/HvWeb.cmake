# The browser build, a fourth configuration (emscripten's CMake platform,
# through emcmake):
#   emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release
# The module, the localization library and the video plug-ins are built as
# they are everywhere (emscripten has no shared libraries: CMake makes
# static ones of them) and linked into one WebAssembly image with the web
# backends of the operating-system layer (src/os/web). web/ makes the page
# (build/web/site/) and the host program for node (build/web/bin/kaleido.js).
set(HV_BUILD_TESTS OFF)
set(HV_BUILD_BENCH OFF)
# The web build's libraries are plain static archives.
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
# No platform library of a POSIX machine is found for WebAssembly (libpng,
# TurboJPEG from pkg-config would be the host's).
set(PNG_FOUND FALSE)
set(CMAKE_DISABLE_FIND_PACKAGE_PkgConfig TRUE)
set(CMAKE_DISABLE_FIND_PACKAGE_PNG TRUE)

# $<LINK_LIBRARY:WHOLE_ARCHIVE,...> for emscripten's linker.
set(CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)

# The operating-system layer is made of the same fragments as on the other
# platforms (src/os/<group>.cmake, each with its browser sources): the
# portable parts of src/os, the POSIX backends that emscripten's C library
# serves as they are, and the backends of src/os/web.
foreach(dir
    src/os src/diagnostics src/run src/video src/pipeline src/sprites src/vision src/display src/settings src/dialogs src/localization src/saver src/app src/host
    localization plugins hostapp)
  add_subdirectory(${dir})
endforeach()
add_subdirectory(web)
