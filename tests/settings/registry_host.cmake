# The host program started on a settings file that is not a plain file, or
# on one of the full size: the run ends promptly, says once why it left a
# file alone, and leaves the file as it was; from the big file it reads the
# camera's settings written after 200,000 other keys.
#   cmake -DHOST=<kaleido> -DMAKE_FILE=<make_registry_file.sh> -DSCRATCH=<dir>
#         -DCASE=named-pipe|null-device|link-to-a-named-pipe|full-size -P registry_host.cmake
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/system")
set(settings "${SCRATCH}/registry.reg")
set(boxes "${SCRATCH}/boxes.txt")
set(expect_code 0)
set(expect_said "not a regular file")
set(expect_box "")

function(check_ok result what)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed: ${result}")
  endif()
endfunction()

if(CASE STREQUAL "named-pipe")
  execute_process(COMMAND mkfifo "${settings}" RESULT_VARIABLE made)
  check_ok("${made}" "mkfifo")
  set(kind "fifo")
elseif(CASE STREQUAL "null-device")
  set(settings /dev/null)
  set(kind "character special file")
elseif(CASE STREQUAL "link-to-a-named-pipe")
  execute_process(COMMAND mkfifo "${SCRATCH}/pipe" RESULT_VARIABLE made)
  check_ok("${made}" "mkfifo")
  file(CREATE_LINK pipe "${settings}" SYMBOLIC)
  set(kind "symbolic link")
elseif(CASE STREQUAL "full-size")
  execute_process(COMMAND sh "${MAKE_FILE}" 200000 OUTPUT_FILE "${settings}" RESULT_VARIABLE made)
  check_ok("${made}" "${MAKE_FILE}")
  # A camera that is there, with a picture size the saver cannot use: the
  # start fails with its message only when these values were read.
  file(APPEND "${settings}"
    "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard]\n"
    "\"Capture Device Index\"=dword:00000000\n"
    "\"Capture Driver Name\"=\"Cam A\"\n"
    "\"ResolutionX\"=dword:00000064\n"
    "\"ResolutionY\"=dword:00000064\n"
    "\"PixelFormat\"=dword:00000001\n")
  set(kind "regular file")
  set(expect_code 1)
  set(expect_said "")
  set(expect_box "The picture size stored for the camera cannot be used")
else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()

function(kind_of path out)
  execute_process(COMMAND stat -c %F "${path}" OUTPUT_VARIABLE k OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${k}" PARENT_SCOPE)
endfunction()

kind_of("${settings}" before)
if(NOT before STREQUAL kind)
  message(FATAL_ERROR "${settings} is a ${before}, not a ${kind}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "HV_REGISTRY_FILE=${settings}" "HV_SYSTEM_DIR=${SCRATCH}/system"
          HV_DIALOGS=headless "HV_MESSAGE_LOG=${boxes}" HV_CAPTURE=headless "HV_CAPTURE_DRIVERS=Cam A|1.0"
          "${HOST}" run --frames 1 --no-logo
  RESULT_VARIABLE code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  TIMEOUT 60)
message("exit ${code}\n--- standard output\n${out}--- standard error\n${err}---")
if(NOT "${code}" STREQUAL "${expect_code}")
  message(FATAL_ERROR "expected exit ${expect_code}, got ${code}")
endif()
string(REGEX MATCHALL "registry:" mentions "${err}")
list(LENGTH mentions mentioned)
if(expect_said STREQUAL "")
  if(NOT mentioned EQUAL 0)
    message(FATAL_ERROR "the registry was not to be mentioned")
  endif()
elseif(NOT mentioned EQUAL 1 OR NOT err MATCHES "${expect_said}")
  message(FATAL_ERROR "expected one registry line saying \"${expect_said}\"")
endif()
if(NOT expect_box STREQUAL "")
  set(shown "")
  if(EXISTS "${boxes}")
    file(READ "${boxes}" shown)
  endif()
  if(NOT shown MATCHES "${expect_box}")
    message(FATAL_ERROR "the message box did not say \"${expect_box}\": ${shown}")
  endif()
endif()
kind_of("${settings}" after)
if(NOT after STREQUAL kind)
  message(FATAL_ERROR "${settings} became a ${after}")
endif()
if(EXISTS "${settings}.bad")
  message(FATAL_ERROR "${settings} was kept aside as ${settings}.bad")
endif()
