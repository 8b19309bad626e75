# Message boxes, the modal dialogs with their controls, the help popup and
# the help viewer: user32 and comctl32 on Windows, GTK 3 on a Linux desktop
# (where the build finds it), standard error (and no modal dialogs) on a
# POSIX machine without one, the page's dialog in the browser, a recorder
# that builds the dialogs from their templates and plays scripts for tests.
set(HV_OS_DIALOGS_COMMON dialogs.cpp dialog_template.cpp headless/headless_dialogs.cpp)
if(HV_WIN32)
  hv_library(hv_os_dialogs SOURCES ${HV_OS_DIALOGS_COMMON} win32/dialogs_win32.cpp DEPS hv_os hv_os_resources)
  target_link_libraries(hv_os_dialogs PUBLIC user32 comctl32 shell32)
elseif(HV_WEB)
  hv_library(hv_os_dialogs SOURCES ${HV_OS_DIALOGS_COMMON} web/dialogs_web.cpp DEPS hv_os)
else()
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(GTK3 QUIET IMPORTED_TARGET gtk+-3.0)
  endif()
  set(HV_OS_DIALOGS_POSIX posix/dialogs_posix.cpp posix/dialogs_console.cpp)
  if(GTK3_FOUND)
    set(HV_HAVE_GTK ON CACHE INTERNAL "the dialogs have their GTK 3 backend")
    hv_library(hv_os_dialogs SOURCES ${HV_OS_DIALOGS_COMMON} ${HV_OS_DIALOGS_POSIX} DEPS hv_os hv_os_resources)
    target_compile_definitions(hv_os_dialogs PRIVATE HV_HAVE_GTK)
    # The GTK backend in a library of its own beside the modules and
    # programs, loaded only where a display is named (os/gtk/dialogs_gtk.h).
    add_library(hv_dialogs_gtk SHARED gtk/dialogs_gtk.cpp gtk/gtk_controls.cpp dialog_template.cpp)
    target_include_directories(hv_dialogs_gtk PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(hv_dialogs_gtk PUBLIC PkgConfig::GTK3 PRIVATE hv_os_resources hv_os)
    hv_warnings(hv_dialogs_gtk)
    add_dependencies(hv_os_dialogs hv_dialogs_gtk)
  else()
    set(HV_HAVE_GTK OFF CACHE INTERNAL "the dialogs have their GTK 3 backend")
    message(STATUS "dialogs: GTK 3 not found (libgtk-3-dev); on Linux there are no dialogs on the desktop")
    hv_library(hv_os_dialogs SOURCES ${HV_OS_DIALOGS_COMMON} ${HV_OS_DIALOGS_POSIX} DEPS hv_os hv_os_resources)
  endif()
endif()

# What the tests of the Windows dialogs read and do as a user would, from a
# program of their own (os/win32/dialog_probe_win32.h). Linked by tests only.
if(HV_WIN32)
  hv_library(hv_os_dialog_probe SOURCES win32/dialog_probe_win32.cpp DEPS hv_os)
  target_link_libraries(hv_os_dialog_probe PUBLIC user32 comctl32)
endif()
