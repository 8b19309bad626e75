# GoogleTest from the sources of Debian's googletest package, built with our
# own flags (so the sanitizer and cross builds get a matching copy).
set(HV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(CMAKE_CXX_VISIBILITY_PRESET default)
add_subdirectory(${HV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
include(GoogleTest)

# The sanitizers' settings of scripts/test.sh, less the leak check.
set(HV_SANITIZE_NO_LEAKS ASAN_OPTIONS=detect_leaks=0:allow_user_segv_handler=1:abort_on_error=0)

# hv_test(name SOURCES... DEPS ... [NO_MAIN] [REAL_SCREEN] [NO_LEAK_CHECK] [LABELS ...])
# Natively each case becomes its own CTest test; in the cross build each
# program is one test that Wine runs. A test program and the modules it
# loads draw on the headless screen (HV_DISPLAY) unless it says REAL_SCREEN:
# the real one comes first on Windows (DirectDraw) and, where a desktop is
# there (DISPLAY), natively too (SDL).
# NO_LEAK_CHECK: with HV_SANITIZE, AddressSanitizer checks the program's
# memory but not its leaks at the exit (for programs that drive the X server
# through SDL: Mesa's driver, which Xlib unloads before the exit, leaves
# blocks the leak checker can neither name nor be told to pass over).
function(hv_test name)
  cmake_parse_arguments(ARG "NO_MAIN;REAL_SCREEN;NO_LEAK_CHECK" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Exports HVHostClock (tests/support/test_main.cpp) to the modules it loads.
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} hv_test_main GTest::gtest GTest::gmock)
  endif()
  hv_warnings(${name})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    # Under Wine every program shares the prefix's system directory and
    # registry (the error log lives there), so they take turns.
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine_prefix)
    if(NOT ARG_REAL_SCREEN)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT HV_DISPLAY=headless)
    endif()
    if(ARG_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  else()
    set(properties TIMEOUT 120)
    if(ARG_LABELS)
      list(APPEND properties LABELS "${ARG_LABELS}")
    endif()
    set(environment "")
    if(NOT ARG_REAL_SCREEN)
      list(APPEND environment HV_DISPLAY=headless)
    endif()
    if(HV_SANITIZE AND ARG_NO_LEAK_CHECK)
      list(APPEND environment ${HV_SANITIZE_NO_LEAKS})
    endif()
    if(environment)
      list(APPEND properties ENVIRONMENT "${environment}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()

# hv_test_again(name SUFFIX suffix [NO_LEAK_CHECK] ENVIRONMENT VAR=VALUE...)
# A program made with hv_test REAL_SCREEN run once more natively, all its
# cases as one CTest test named name.suffix, with the variables in its
# environment (NO_LEAK_CHECK as hv_test takes it). Nothing in the cross build.
function(hv_test_again name)
  cmake_parse_arguments(ARG "NO_LEAK_CHECK" "SUFFIX" "ENVIRONMENT" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  set(environment ${ARG_ENVIRONMENT})
  if(HV_SANITIZE AND ARG_NO_LEAK_CHECK)
    list(APPEND environment ${HV_SANITIZE_NO_LEAKS})
  endif()
  add_test(NAME ${name}.${ARG_SUFFIX} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name}.${ARG_SUFFIX} PROPERTIES TIMEOUT 300 ENVIRONMENT "${environment}")
endfunction()
