# Sound: asynchronous WAVE resources (PlaySoundA on Windows; recorded elsewhere).
if(HV_WIN32)
  hv_library(hv_os_sound SOURCES headless/sound_headless.cpp win32/sound_win32.cpp DEPS hv_os)
  target_link_libraries(hv_os_sound PUBLIC winmm)
else()
  hv_library(hv_os_sound SOURCES headless/sound_headless.cpp posix/sound_posix.cpp DEPS hv_os)
endif()
