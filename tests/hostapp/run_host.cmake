# Runs the host program once and checks what it did:
#   cmake -DHOST=<program> [-DEMULATOR=<wine wrapper>] [-DARGS=a;b] [-DENV=NAME=value;...]
#         -DEXPECT_CODE=<n> [-DEXPECT_OUTPUT=<regex>] [-DEXPECT_ERROR=<regex>]
#         [-DCHECK_FILE=<path> -DCHECK_FILE_REGEX=<regex> | -DCHECK_FILE_LINES=<n>]
#         [-DFRESH_LOG=<error log removed before the run>]
#         -P run_host.cmake
# ARGS and ENV use '|' between items (so that values can hold ';').
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" env "${ENV}")
if(CHECK_FILE)
  file(REMOVE "${CHECK_FILE}")
endif()
if(FRESH_LOG)
  file(REMOVE "${FRESH_LOG}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${env} ${EMULATOR} ${HOST} ${args}
  RESULT_VARIABLE code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  TIMEOUT 120)
string(REPLACE "\r" "" out "${out}")
string(REPLACE "\r" "" err "${err}")
message("exit ${code}\n--- standard output\n${out}--- standard error\n${err}---")
if(NOT "${code}" STREQUAL "${EXPECT_CODE}")
  message(FATAL_ERROR "expected exit ${EXPECT_CODE}, got ${code}")
endif()
if(DEFINED EXPECT_OUTPUT AND NOT out MATCHES "${EXPECT_OUTPUT}")
  message(FATAL_ERROR "standard output does not match: ${EXPECT_OUTPUT}")
endif()
if(DEFINED EXPECT_ERROR AND NOT err MATCHES "${EXPECT_ERROR}")
  message(FATAL_ERROR "standard error does not match: ${EXPECT_ERROR}")
endif()
if(CHECK_FILE)
  set(content "")
  if(EXISTS "${CHECK_FILE}")
    file(READ "${CHECK_FILE}" content)
  endif()
  string(REPLACE "\r" "" content "${content}")
  if(DEFINED CHECK_FILE_REGEX AND NOT content MATCHES "${CHECK_FILE_REGEX}")
    message(FATAL_ERROR "${CHECK_FILE} does not match ${CHECK_FILE_REGEX}:\n${content}")
  endif()
  if(DEFINED CHECK_FILE_LINES)
    string(REGEX MATCHALL "\n" newlines "${content}")
    list(LENGTH newlines lines)
    if(NOT lines EQUAL CHECK_FILE_LINES)
      message(FATAL_ERROR "${CHECK_FILE} has ${lines} lines, not ${CHECK_FILE_LINES}:\n${content}")
    endif()
  endif()
endif()
