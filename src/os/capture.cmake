# The capture driver list: avicap32 on Windows, V4L2 device names on POSIX,
# the page's camera in the browser, and a list that tests fill.
set(HV_OS_CAPTURE_COMMON capture.cpp headless/fake_capture.cpp)
if(HV_WIN32)
  hv_library(hv_os_capture SOURCES ${HV_OS_CAPTURE_COMMON} win32/capture_win32.cpp DEPS hv_os)
  target_link_libraries(hv_os_capture PUBLIC avicap32)
elseif(HV_WEB)
  hv_library(hv_os_capture SOURCES ${HV_OS_CAPTURE_COMMON} web/capture_web.cpp DEPS hv_os)
else()
  hv_library(hv_os_capture SOURCES ${HV_OS_CAPTURE_COMMON} posix/capture_v4l2.cpp DEPS hv_os)
endif()
