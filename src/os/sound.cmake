# Sound: asynchronous WAVE resources (PlaySoundA on Windows, WebAudio in the
# browser; elsewhere SDL's audio where SDL2 is found). Every request is
# recorded as well.
if(HV_WIN32)
  hv_library(hv_os_sound SOURCES headless/sound_headless.cpp win32/sound_win32.cpp DEPS hv_os)
  target_link_libraries(hv_os_sound PUBLIC winmm)
elseif(HV_WEB)
  hv_library(hv_os_sound SOURCES headless/sound_headless.cpp web/sound_web.cpp DEPS hv_os)
else()
  find_package(SDL2 QUIET)
  set(HV_OS_SOUND_SOURCES headless/sound_headless.cpp posix/sound_posix.cpp)
  if(SDL2_FOUND)
    list(APPEND HV_OS_SOUND_SOURCES sdl/sound_sdl.cpp)
  endif()
  # The screen in force decides whether a sound is heard (posix/sound_posix.cpp).
  hv_library(hv_os_sound SOURCES ${HV_OS_SOUND_SOURCES} DEPS hv_os hv_os_display hv_os_resources)
  if(SDL2_FOUND)
    target_link_libraries(hv_os_sound PRIVATE SDL2::SDL2)
    target_compile_definitions(hv_os_sound PRIVATE HV_HAVE_SDL=1)
  endif()
endif()
