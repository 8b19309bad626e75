# Runs a test program inside a virtual desktop of Wine's: a copy of the
# program under COPY_NAME is given the desktop through Wine's per-program
# settings (AppDefaults\<name>\Explorer), run with HV_EXPECT_MODE_SWITCH set,
# and the settings are removed again, whatever the result.
#   cmake -DEMULATOR=wine-exec.sh -DPROGRAM=path.exe -DCOPY_NAME=name.exe -DDESKTOP=WxH -P run_in_virtual_desktop.cmake
foreach(var EMULATOR PROGRAM COPY_NAME DESKTOP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_in_virtual_desktop: ${var} is not set")
  endif()
endforeach()
get_filename_component(dir ${PROGRAM} DIRECTORY)
set(copy ${dir}/${COPY_NAME})
file(COPY_FILE ${PROGRAM} ${copy} ONLY_IF_DIFFERENT)

set(desktop_name HvTestDesktop)
set(app_key "HKCU\\Software\\Wine\\AppDefaults\\${COPY_NAME}\\Explorer")
set(desktops_key "HKCU\\Software\\Wine\\Explorer\\Desktops")
# Wine's programs write to files, not to pipes: the Wine server and the
# desktop's process they start would hold a pipe open, and CTest waits for it.
set(log ${copy}.log)
function(wine_reg)
  execute_process(COMMAND ${EMULATOR} reg ${ARGN} RESULT_VARIABLE rc OUTPUT_FILE ${log} ERROR_FILE ${log})
  set(reg_result ${rc} PARENT_SCOPE)
endfunction()

wine_reg(add ${desktops_key} /v ${desktop_name} /d ${DESKTOP} /f)
if(NOT reg_result EQUAL 0)
  message(FATAL_ERROR "run_in_virtual_desktop: cannot set the desktop's size (${reg_result})")
endif()
wine_reg(add ${app_key} /v Desktop /d ${desktop_name} /f)
if(NOT reg_result EQUAL 0)
  message(FATAL_ERROR "run_in_virtual_desktop: cannot give ${COPY_NAME} the desktop (${reg_result})")
endif()

set(ENV{HV_EXPECT_MODE_SWITCH} 1)
execute_process(COMMAND ${EMULATOR} ${copy} --gtest_color=no RESULT_VARIABLE result OUTPUT_FILE ${log} ERROR_FILE ${log})
unset(ENV{HV_EXPECT_MODE_SWITCH})
file(READ ${log} output)
message("${output}")

wine_reg(delete "HKCU\\Software\\Wine\\AppDefaults\\${COPY_NAME}" /f)
wine_reg(delete ${desktops_key} /v ${desktop_name} /f)
# The desktop's own process lives on for a while after the program; the
# next program of the prefix must not meet it (it keeps the desktop's mode
# list), so the prefix is left with nothing running.
execute_process(COMMAND wineserver -w RESULT_VARIABLE ignored OUTPUT_FILE ${log} ERROR_FILE ${log})
file(REMOVE ${copy} ${log})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${COPY_NAME} in a ${DESKTOP} virtual desktop: ${result}")
endif()
