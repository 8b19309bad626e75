# Message boxes (and later the modal dialogs): user32 on Windows, standard
# error on a POSIX machine without a desktop, a recorder for tests.
set(HV_OS_DIALOGS_COMMON dialogs.cpp headless/headless_dialogs.cpp)
if(HV_WIN32)
  hv_library(hv_os_dialogs SOURCES ${HV_OS_DIALOGS_COMMON} win32/dialogs_win32.cpp DEPS hv_os)
  target_link_libraries(hv_os_dialogs PUBLIC user32)
else()
  hv_library(hv_os_dialogs SOURCES ${HV_OS_DIALOGS_COMMON} posix/dialogs_console.cpp DEPS hv_os)
endif()
