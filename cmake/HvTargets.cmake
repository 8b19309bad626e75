# Helpers shared by every part of the tree.

# Warnings for our own code only (third-party sources keep their own flags);
# errors with -DHV_WERROR=ON, as scripts/test.sh builds every configuration.
function(hv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${HV_WERROR}>:-Werror>)
endfunction()

if(HV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# A static library of the core: hv_library(name SOURCES... [DEPS ...])
function(hv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  hv_warnings(${name})
endfunction()
