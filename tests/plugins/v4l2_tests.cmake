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
