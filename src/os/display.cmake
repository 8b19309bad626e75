# The screen: display (os/display.h) and windows (os/window.h), chosen
# together by name. The headless backend is in every build; its PNG files go
# through libpng where it is found, else through a small writer and reader
# of uncompressed PNG files. On Windows the real screen comes first:
# DirectDraw, user32 and GDI; in the browser the page's canvas; elsewhere
# SDL2 where it is found.
set(HV_OS_DISPLAY_SOURCES
  display.cpp
  window_target.cpp
  headless/headless_display.cpp
  headless/headless_windows.cpp)
if(HV_WIN32)
  list(APPEND HV_OS_DISPLAY_SOURCES
    win32/display_win32.cpp
    win32/window_win32.cpp)
elseif(HV_WEB)
  list(APPEND HV_OS_DISPLAY_SOURCES web/display_web.cpp)
else()
  find_package(SDL2 QUIET)
  # Xlib for the windows of other programs that SDL draws into (the X
  # screen savers' convention), on SDL's own connection.
  find_package(X11 QUIET)
endif()
if(SDL2_FOUND AND NOT X11_FOUND)
  message(WARNING "SDL2 found but not Xlib (libx11-dev): the Linux screen is left out")
  set(SDL2_FOUND OFF)
endif()
if(SDL2_FOUND)
  list(APPEND HV_OS_DISPLAY_SOURCES
    sdl/video_sdl.cpp
    sdl/display_sdl.cpp
    sdl/window_sdl.cpp
    sdl/x11_windows.cpp)
endif()
find_package(PNG QUIET)
if(PNG_FOUND)
  list(APPEND HV_OS_DISPLAY_SOURCES headless/png_io.cpp)
else()
  list(APPEND HV_OS_DISPLAY_SOURCES headless/png_io_stored.cpp)
endif()
hv_library(hv_os_display SOURCES ${HV_OS_DISPLAY_SOURCES} DEPS hv_os)
if(PNG_FOUND)
  target_link_libraries(hv_os_display PRIVATE PNG::PNG)
endif()
if(SDL2_FOUND)
  # SDL's headers for the backend's own files only.
  target_link_libraries(hv_os_display PRIVATE SDL2::SDL2 X11::X11)
  target_compile_definitions(hv_os_display PRIVATE HV_HAVE_SDL=1)
endif()
if(HV_WIN32)
  # ddraw.dll is loaded at run time (display_win32.cpp): no import of it.
  target_link_libraries(hv_os_display PUBLIC gdi32 user32 advapi32)
  # What the tests of the real screen read back and press; never in the pack.
  hv_library(hv_os_screen_probe SOURCES win32/screen_probe_win32.cpp DEPS hv_os_display)
endif()
