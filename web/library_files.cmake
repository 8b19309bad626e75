# Writes the small files through which the libraries of the WebAssembly
# image are loaded by path (src/os/web/built_in_libraries.h): each names its
# library only. FILES: a space-separated list of paths.
separate_arguments(paths UNIX_COMMAND "${FILES}")
foreach(path ${paths})
  get_filename_component(directory ${path} DIRECTORY)
  get_filename_component(name ${path} NAME)
  file(MAKE_DIRECTORY ${directory})
  file(WRITE ${path} "built into this image: ${name}\n")
endforeach()
