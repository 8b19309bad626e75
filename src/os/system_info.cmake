# The operating system's version, and a fake one for tests.
set(HV_OS_SYSTEM_INFO_COMMON system_info.cpp headless/fake_system_version.cpp)
if(HV_WIN32)
  hv_library(hv_os_system_info SOURCES ${HV_OS_SYSTEM_INFO_COMMON} win32/system_info_win32.cpp)
elseif(HV_WEB)
  hv_library(hv_os_system_info SOURCES ${HV_OS_SYSTEM_INFO_COMMON} web/system_info_web.cpp)
else()
  hv_library(hv_os_system_info SOURCES ${HV_OS_SYSTEM_INFO_COMMON} posix/system_info_posix.cpp)
endif()
