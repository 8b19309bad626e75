# Clock, environment, files, libraries, the fault guard and the record of the
# work due (os/wake.h): what every part needs.
set(HV_OS_BASE_COMMON clock.cpp environment.cpp picture_report.cpp wake.cpp headless/fake_clock.cpp)
if(HV_WIN32)
  hv_library(hv_os SOURCES ${HV_OS_BASE_COMMON}
    win32/clock_win32.cpp
    win32/environment_win32.cpp
    win32/files_win32.cpp
    win32/libraries_win32.cpp
    win32/fault_guard_win32.cpp)
  target_link_libraries(hv_os PUBLIC winmm)
elseif(HV_WEB)
  # emscripten's C library serves the POSIX environment and files as they are.
  hv_library(hv_os SOURCES ${HV_OS_BASE_COMMON}
    web/clock_web.cpp
    posix/environment_posix.cpp
    posix/files_posix.cpp
    web/libraries_web.cpp
    web/fault_guard_web.cpp)
else()
  hv_library(hv_os SOURCES ${HV_OS_BASE_COMMON}
    posix/clock_posix.cpp
    posix/environment_posix.cpp
    posix/files_posix.cpp
    posix/libraries_posix.cpp
    posix/fault_guard_posix.cpp)
  target_link_libraries(hv_os PUBLIC ${CMAKE_DL_LIBS})
endif()
