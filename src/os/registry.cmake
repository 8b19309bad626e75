# The registry: the real one on Windows, a REGEDIT4 text file on POSIX.
set(HV_OS_REGISTRY_COMMON registry.cpp registry_text.cpp)
if(HV_WIN32)
  hv_library(hv_os_registry SOURCES ${HV_OS_REGISTRY_COMMON} win32/registry_win32.cpp)
  target_link_libraries(hv_os_registry PUBLIC advapi32)
else()
  hv_library(hv_os_registry SOURCES ${HV_OS_REGISTRY_COMMON} posix/registry_posix.cpp)
endif()
