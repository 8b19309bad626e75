# Capture windows on a driver of the capture driver list: avicap32 on
# Windows, none on POSIX, and scriptable drivers for tests.
set(HV_OS_CAPTURE_WINDOW_COMMON capture_window.cpp headless/fake_capture_window.cpp)
if(HV_WIN32)
  hv_library(hv_os_capture_window SOURCES ${HV_OS_CAPTURE_WINDOW_COMMON} win32/capture_window_win32.cpp
    DEPS hv_os)
  target_link_libraries(hv_os_capture_window PUBLIC avicap32)
else()
  hv_library(hv_os_capture_window SOURCES ${HV_OS_CAPTURE_WINDOW_COMMON} posix/capture_window_posix.cpp
    DEPS hv_os)
endif()
