# Resources: a module's bitmap, wave and dialog bytes by id (os/resources.h).
# Modules get their resources from cmake/HvResources.cmake.
if(HV_WIN32)
  hv_library(hv_os_resources SOURCES resources.cpp win32/resources_win32.cpp DEPS hv_os)
elseif(HV_WEB)
  hv_library(hv_os_resources SOURCES resources.cpp web/resources_web.cpp DEPS hv_os)
else()
  hv_library(hv_os_resources SOURCES resources.cpp posix/resources_posix.cpp DEPS hv_os)
endif()
