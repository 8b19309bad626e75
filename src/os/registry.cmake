# The registry: the real one on Windows, a REGEDIT4 text file on POSIX, the
# same text in the page's storage in the browser.
set(HV_OS_REGISTRY_COMMON registry.cpp registry_text.cpp)
if(HV_WIN32)
  hv_library(hv_os_registry SOURCES ${HV_OS_REGISTRY_COMMON} win32/registry_win32.cpp)
  target_link_libraries(hv_os_registry PUBLIC advapi32)
elseif(HV_WEB)
  hv_library(hv_os_registry SOURCES ${HV_OS_REGISTRY_COMMON} web/registry_web.cpp)
else()
  hv_library(hv_os_registry SOURCES ${HV_OS_REGISTRY_COMMON} posix/registry_posix.cpp)
endif()
