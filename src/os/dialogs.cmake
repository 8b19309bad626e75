# Message boxes, the modal dialogs with their controls, the help popup and
# the help viewer: user32 and comctl32 on Windows, standard error (and no
# modal dialogs) on a POSIX machine without a desktop, a recorder that
# builds the dialogs from their templates and plays scripts for tests.
set(HV_OS_DIALOGS_COMMON dialogs.cpp dialog_template.cpp headless/headless_dialogs.cpp)
if(HV_WIN32)
  hv_library(hv_os_dialogs SOURCES ${HV_OS_DIALOGS_COMMON} win32/dialogs_win32.cpp DEPS hv_os hv_os_resources)
  target_link_libraries(hv_os_dialogs PUBLIC user32 comctl32 shell32)
else()
  hv_library(hv_os_dialogs SOURCES ${HV_OS_DIALOGS_COMMON} posix/dialogs_console.cpp DEPS hv_os hv_os_resources)
endif()

# What the tests of the Windows dialogs read and do as a user would, from a
# program of their own (os/win32/dialog_probe_win32.h). Linked by tests only.
if(HV_WIN32)
  hv_library(hv_os_dialog_probe SOURCES win32/dialog_probe_win32.cpp DEPS hv_os)
  target_link_libraries(hv_os_dialog_probe PUBLIC user32 comctl32)
endif()
