# Resources built into a module (a shared library or a program).
#
#   hv_embed_resources(target script.rc...)
#
# A resource script holds one resource per line, in windres syntax, paths
# relative to the script:
#     103 BITMAP "bitmaps/glyphs.bmp"
#     101 WAVE "sounds/impact_101.wav"
#     200 DIALOG "dialogs/200.dlg"     (POSIX only: compiled template bytes)
# and // comments. On Windows the script is compiled by windres into the
# target. Elsewhere the same lines become a table generated into the target
# (assembler .incbin of each file; a bitmap without its 14-byte file header,
# as Windows stores it), registered under the module's handle when the module
# loads and handed to other modules by the exported function HvResourceTable
# (in the browser build: cmake/HvWebResources.cmake).
include_guard(GLOBAL)

# Reads a script into the lists <prefix>_IDS, <prefix>_TYPES, <prefix>_FILES.
function(hv_parse_resource_script script prefix)
  get_filename_component(dir ${script} DIRECTORY)
  file(READ ${script} text)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(ids "")
  set(types "")
  set(files "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^//")
      continue()
    endif()
    if(NOT line MATCHES "^([0-9]+)[ \t]+(BITMAP|WAVE|DIALOG)[ \t]+\"([^\"]+)\"[ \t]*(//.*)?$")
      message(FATAL_ERROR "${script}:${number}: not a resource line: ${line}")
    endif()
    set(id ${CMAKE_MATCH_1})
    set(type ${CMAKE_MATCH_2})
    set(path ${CMAKE_MATCH_3})
    if(id LESS 1 OR id GREATER 65535)
      message(FATAL_ERROR "${script}:${number}: resource id ${id} outside 1..65535")
    endif()
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${dir}/${path}")
    endif()
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${script}:${number}: ${path} does not exist")
    endif()
    list(APPEND ids ${id})
    list(APPEND types ${type})
    list(APPEND files ${path})
  endforeach()
  set(${prefix}_IDS "${ids}" PARENT_SCOPE)
  set(${prefix}_TYPES "${types}" PARENT_SCOPE)
  set(${prefix}_FILES "${files}" PARENT_SCOPE)
endfunction()

function(hv_embed_resources target)
  set(all_ids "")
  set(all_types "")
  set(all_files "")
  set(index 0)
  foreach(rc ${ARGN})
    get_filename_component(script ${rc} ABSOLUTE)
    get_filename_component(script_dir ${script} DIRECTORY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
    hv_parse_resource_script(${script} RES)
    if(WIN32)
      get_filename_component(stem ${script} NAME_WE)
      set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_${index}.res.o)
      add_custom_command(OUTPUT ${object}
        COMMAND ${CMAKE_RC_COMPILER} -O coff -I ${script_dir} -i ${script} -o ${object}
        DEPENDS ${script} ${RES_FILES}
        WORKING_DIRECTORY ${script_dir}
        COMMENT "Compiling resources ${rc} for ${target}"
        VERBATIM)
      set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
      target_sources(${target} PRIVATE ${object})
    else()
      list(APPEND all_ids ${RES_IDS})
      list(APPEND all_types ${RES_TYPES})
      list(APPEND all_files ${RES_FILES})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  if(WIN32)
    return()
  endif()

  string(MAKE_C_IDENTIFIER "${target}" tag)
  # WebAssembly: the bytes as string literals, the table handed out by
  # HvResourceTable_<target>, which the image's table of libraries lists.
  if(EMSCRIPTEN)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
    string(REPLACE ";" "|" ids "${all_ids}")
    string(REPLACE ";" "|" types "${all_types}")
    string(REPLACE ";" "|" files "${all_files}")
    add_custom_command(OUTPUT ${generated}
      COMMAND ${CMAKE_COMMAND} -DOUT=${generated} -DTAG=${tag} "-DIDS=${ids}" "-DTYPES=${types}" "-DFILES=${files}"
        -P ${PROJECT_SOURCE_DIR}/cmake/HvWebResources.cmake
      DEPENDS ${all_files} ${PROJECT_SOURCE_DIR}/cmake/HvWebResources.cmake
      COMMENT "Embedding the resources of ${target}"
      VERBATIM)
    target_sources(${target} PRIVATE ${generated})
    target_link_libraries(${target} PRIVATE hv_os_resources)
    return()
  endif()
  set(asm "")
  set(decl "")
  set(entries "")
  list(LENGTH all_ids count)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      list(GET all_ids ${i} id)
      list(GET all_types ${i} type)
      list(GET all_files ${i} file)
      set(sym "hv_res_${tag}_${i}")
      if(type STREQUAL "BITMAP")
        set(skip ", 14")
        set(type_value "2u")
      elseif(type STREQUAL "DIALOG")
        set(skip "")
        set(type_value "5u")
      else()
        set(skip "")
        set(type_value "0x100u")
      endif()
      string(REPLACE "\\" "\\\\\\\\" quoted "${file}")
      string(REPLACE "\"" "\\\\\\\"" quoted "${quoted}")
      string(APPEND asm
        "    \".globl ${sym}_begin\\n.hidden ${sym}_begin\\n.globl ${sym}_end\\n.hidden ${sym}_end\\n\"\n"
        "    \".balign 4\\n${sym}_begin:\\n.incbin \\\"${quoted}\\\"${skip}\\n${sym}_end:\\n.byte 0\\n\"\n")
      string(APPEND decl "extern \"C\" HV_RES_HIDDEN const uint8_t ${sym}_begin[], ${sym}_end[];\n")
      string(APPEND entries "    {${type_value}, ${id}u, ${sym}_begin, ${sym}_end},\n")
    endforeach()
  else()
    set(entries "    {0u, 0u, nullptr, nullptr},\n")
  endif()

  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  file(WRITE ${generated}.in
"// Generated by cmake/HvResources.cmake for ${target}: do not edit.
#include <cstdint>

#include \"os/resources.h\"

#define HV_RES_HIDDEN __attribute__((visibility(\"hidden\")))

asm(\".pushsection .rodata.hv_resources,\\\"a\\\",@progbits\\n\"
${asm}    \".popsection\\n\");

${decl}
namespace {
const os::ResourceEntry kEntries[] = {
${entries}};
}  // namespace

namespace {
const os::ResourceTable kTable = {os::ResourceTable::kMagic, ${count}u, kEntries};
struct Registration {
  Registration() { os::RegisterResourceTable(&kTable); }
  ~Registration() { os::UnregisterResourceTable(&kTable); }
} gRegistration;
}  // namespace

extern \"C\" HV_EXPORT const os::ResourceTable* HvResourceTable() { return &kTable; }
")
  configure_file(${generated}.in ${generated} COPYONLY)
  set_source_files_properties(${generated} PROPERTIES OBJECT_DEPENDS "${all_files}")
  target_sources(${target} PRIVATE ${generated})
  target_link_libraries(${target} PRIVATE hv_os_resources)
endfunction()

# A whole resource script in windres syntax (DIALOGEX templates and the
# like), compiled into a target of the Windows build:
#
#   hv_compile_windows_resources(target script.rc [INCLUDES dir...] [DEPENDS file...])
#
# The script is preprocessed with the Windows headers and the INCLUDES; it
# is compiled again when it or one of the DEPENDS (the headers it includes)
# changes.
function(hv_compile_windows_resources target rc)
  cmake_parse_arguments(ARG "" "" "INCLUDES;DEPENDS" ${ARGN})
  get_filename_component(script ${rc} ABSOLUTE)
  get_filename_component(script_dir ${script} DIRECTORY)
  get_filename_component(stem ${script} NAME_WE)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}.res.o)
  set(flags "")
  foreach(dir ${ARG_INCLUDES})
    list(APPEND flags -I ${dir})
  endforeach()
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -I ${script_dir} ${flags} -i ${script} -o ${object}
    DEPENDS ${script} ${ARG_DEPENDS}
    WORKING_DIRECTORY ${script_dir}
    COMMENT "Compiling resources ${rc} for ${target}"
    VERBATIM)
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE ${object})
endfunction()
