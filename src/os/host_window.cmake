# The screen-saver host's own windows, its preview timer and message loop
# (os/host_window.h): user32 and GDI. Windows only, like the host itself.
if(HV_WIN32)
  hv_library(hv_os_host_window SOURCES win32/host_window_win32.cpp DEPS hv_os)
  target_link_libraries(hv_os_host_window PUBLIC user32 gdi32)
endif()
