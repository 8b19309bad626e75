# HVCapVideo on Linux (V4L2): its conversions and devices against cameras
# in process (a table of device calls in place of the system's), and the
# plug-in, the camera list and the whole saver against a fake camera
# preloaded into the program (LD_PRELOAD), as on a machine with a webcam.
if(HV_WIN32 OR NOT TARGET hv_v4l2_device)
  return()
endif()

hv_test(v4l2_video_tests SOURCES v4l2_fake_pictures.cpp v4l2_fake_camera.cpp v4l2_fake_calls.cpp v4l2_reference.cpp
  v4l2_convert_test.cpp v4l2_device_test.cpp
  DEPS hv_v4l2_device hv_os PkgConfig::TURBOJPEG)
target_include_directories(v4l2_video_tests PRIVATE ${PROJECT_SOURCE_DIR}/plugins)
# Replaces the allocator of its whole program, so it runs on its own.
hv_test(v4l2_alloc_tests SOURCES v4l2_fake_pictures.cpp v4l2_fake_camera.cpp v4l2_fake_calls.cpp v4l2_alloc_test.cpp
  DEPS hv_v4l2_device hv_os PkgConfig::TURBOJPEG)
target_include_directories(v4l2_alloc_tests PRIVATE ${PROJECT_SOURCE_DIR}/plugins)

# The fake camera preloaded into a program.
add_library(hv_fake_camera SHARED v4l2_fake_preload.cpp v4l2_fake_camera.cpp v4l2_fake_pictures.cpp)
target_compile_options(hv_fake_camera PRIVATE -U_FORTIFY_SOURCE)
target_link_libraries(hv_fake_camera PRIVATE PkgConfig::TURBOJPEG)
hv_warnings(hv_fake_camera)

# Programs that run with the fake camera preloaded: each case its own test,
# as hv_test makes them, with LD_PRELOAD set.
function(hv_camera_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests
    ${PROJECT_SOURCE_DIR}/plugins)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} hv_test_main GTest::gtest)
  target_compile_definitions(${name} PRIVATE HV_FAKE_CAMERA_LIBRARY="$<TARGET_FILE:hv_fake_camera>"
    HV_CAPTURE_PLUGIN="plugins/$<TARGET_FILE_NAME:HVCapVideo>")
  add_dependencies(${name} hv_fake_camera HVCapVideo)
  hv_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "LD_PRELOAD=$<TARGET_FILE:hv_fake_camera>")
endfunction()

hv_camera_test(v4l2_camera_tests SOURCES plugin_loader.cpp v4l2_fake_pictures.cpp v4l2_reference.cpp
  v4l2_camera_test.cpp
  DEPS hv_os_capture hv_os PkgConfig::TURBOJPEG)

hv_camera_test(v4l2_saver_tests SOURCES plugin_loader.cpp v4l2_fake_pictures.cpp v4l2_reference.cpp v4l2_saver_test.cpp
  DEPS hv_os_display hv_os_resources hv_os_registry hv_sprite hv_settings hv_localization_api hv_os
  PkgConfig::TURBOJPEG)
add_dependencies(v4l2_saver_tests HVKRC HVNullVideo kaleido)
target_compile_definitions(v4l2_saver_tests PRIVATE HV_MODULE_FILE="$<TARGET_FILE_NAME:HVKRC>")

# An independent client of the fake camera (v4l-utils), where it is installed.
find_program(HV_V4L2_CTL v4l2-ctl)
if(HV_V4L2_CTL)
  add_test(NAME v4l2_fake_camera.v4l2_ctl COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/v4l2_ctl_test.sh ${HV_V4L2_CTL}
    $<TARGET_FILE:hv_fake_camera> ${CMAKE_CURRENT_BINARY_DIR}/v4l2_ctl_scratch)
  set_tests_properties(v4l2_fake_camera.v4l2_ctl PROPERTIES TIMEOUT 180)
endif()

# A run on the camera sleeps between its pictures by the camera's own
# rhythm: a handful of passes per picture (four carry a picture to the
# screen), not one every few milliseconds.
if(TARGET kaleido)
  set(waits_env "HV_SYSTEM_DIR=${CMAKE_CURRENT_BINARY_DIR}/v4l2_waits/system|HV_REGISTRY_FILE=${CMAKE_CURRENT_BINARY_DIR}/v4l2_waits/registry.reg|HV_DIALOGS=headless|HV_DISPLAY=headless|LD_PRELOAD=$<TARGET_FILE:hv_fake_camera>")
  add_test(NAME v4l2_fake_camera.run_waits_on_the_camera
    COMMAND ${CMAKE_COMMAND} -DHOST=$<TARGET_FILE:kaleido> "-DENV=${waits_env}" -DMOST_PASSES_PER_PICTURE=8
            -P ${PROJECT_SOURCE_DIR}/tests/hostapp/run_waits.cmake)
  set_tests_properties(v4l2_fake_camera.run_waits_on_the_camera PROPERTIES TIMEOUT 180)
endif()
