# Requests from outside to end the process, for host programs.
if(HV_WIN32)
  hv_library(hv_os_stop_requests SOURCES win32/stop_requests_win32.cpp)
else()
  hv_library(hv_os_stop_requests SOURCES posix/stop_requests_posix.cpp)
endif()
