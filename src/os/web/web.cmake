# The operating-system layer of the browser build: the same libraries as the
# other platforms (hv_os, hv_os_<group>), made of the portable parts of
# src/os, the POSIX backends that emscripten's C library serves as they are
# (environment, files on its file systems, stop requests, no capture windows,
# no WDM), and the backends of this directory. Included by cmake/HvWeb.cmake.
set(HV_OS ${PROJECT_SOURCE_DIR}/src/os)
set(HV_OS_WEB ${HV_OS}/web)

hv_library(hv_os SOURCES ${HV_OS}/clock.cpp ${HV_OS}/environment.cpp ${HV_OS}/picture_report.cpp ${HV_OS}/wake.cpp
  ${HV_OS}/headless/fake_clock.cpp
  ${HV_OS_WEB}/clock_web.cpp ${HV_OS}/posix/environment_posix.cpp ${HV_OS}/posix/files_posix.cpp
  ${HV_OS_WEB}/libraries_web.cpp ${HV_OS_WEB}/fault_guard_web.cpp)
hv_library(hv_os_capture SOURCES ${HV_OS}/capture.cpp ${HV_OS}/headless/fake_capture.cpp ${HV_OS_WEB}/capture_web.cpp
  DEPS hv_os)
hv_library(hv_os_capture_window SOURCES ${HV_OS}/capture_window.cpp ${HV_OS}/headless/fake_capture_window.cpp
  ${HV_OS}/posix/capture_window_posix.cpp DEPS hv_os)
hv_library(hv_os_dialogs SOURCES ${HV_OS}/dialogs.cpp ${HV_OS}/dialog_template.cpp ${HV_OS}/headless/headless_dialogs.cpp
  ${HV_OS_WEB}/dialogs_web.cpp DEPS hv_os)
# The headless screen stays available (the replay chooses it); the page's
# host lends the canvas's (HVHostScreen).
hv_library(hv_os_display SOURCES ${HV_OS}/display.cpp ${HV_OS}/headless/headless_display.cpp
  ${HV_OS}/headless/headless_windows.cpp ${HV_OS}/headless/png_io_stored.cpp ${HV_OS}/window_target.cpp
  ${HV_OS_WEB}/display_web.cpp
  DEPS hv_os)
hv_library(hv_os_registry SOURCES ${HV_OS}/registry.cpp ${HV_OS}/registry_text.cpp ${HV_OS_WEB}/registry_web.cpp)
hv_library(hv_os_resources SOURCES ${HV_OS}/resources.cpp ${HV_OS_WEB}/resources_web.cpp DEPS hv_os)
hv_library(hv_os_sound SOURCES ${HV_OS}/headless/sound_headless.cpp ${HV_OS_WEB}/sound_web.cpp DEPS hv_os)
hv_library(hv_os_stop_requests SOURCES ${HV_OS}/posix/stop_requests_posix.cpp)
hv_library(hv_os_system_info SOURCES ${HV_OS}/system_info.cpp ${HV_OS}/headless/fake_system_version.cpp
  ${HV_OS_WEB}/system_info_web.cpp)
hv_library(hv_os_wdm SOURCES ${HV_OS}/wdm.cpp ${HV_OS}/headless/fake_wdm.cpp ${HV_OS}/posix/wdm_posix.cpp DEPS hv_os)
