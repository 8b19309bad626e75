# The WDM video input devices behind the mapper: COM's system device
# enumerator on Windows, none on POSIX, and a list that tests fill.
set(HV_OS_WDM_COMMON wdm.cpp headless/fake_wdm.cpp)
if(HV_WIN32)
  hv_library(hv_os_wdm SOURCES ${HV_OS_WDM_COMMON} win32/wdm_win32.cpp DEPS hv_os)
  target_link_libraries(hv_os_wdm PUBLIC ole32 oleaut32)
else()
  hv_library(hv_os_wdm SOURCES ${HV_OS_WDM_COMMON} posix/wdm_posix.cpp DEPS hv_os)
endif()
