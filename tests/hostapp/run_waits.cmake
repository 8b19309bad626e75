# A run of the host program sleeps between passes until the saver has work:
# a handful of passes per picture, not one a millisecond.
#   cmake -DHOST=<program> [-DEMULATOR=<wine wrapper>] [-DARGS=a|b] [-DENV=NAME=value|...]
#         -DMOST_PASSES_PER_PICTURE=<n> -P run_waits.cmake
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" env "${ENV}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${env} ${EMULATOR} ${HOST} run --seconds 3 ${args}
  RESULT_VARIABLE code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  TIMEOUT 120)
string(REPLACE "\r" "" out "${out}")
message("exit ${code}\n--- standard output\n${out}--- standard error\n${err}---")
if(NOT "${code}" STREQUAL "0")
  message(FATAL_ERROR "expected exit 0, got ${code}")
endif()
if(NOT out MATCHES "the run ended after ([0-9]+) passes")
  message(FATAL_ERROR "no count of passes")
endif()
set(passes ${CMAKE_MATCH_1})
if(NOT out MATCHES "kaleido: ([0-9]+) pictures in")
  message(FATAL_ERROR "no count of pictures")
endif()
set(pictures ${CMAKE_MATCH_1})
if(pictures LESS 10)
  message(FATAL_ERROR "only ${pictures} pictures")
endif()
# The start and the end add a few passes of their own.
math(EXPR most "${MOST_PASSES_PER_PICTURE} * ${pictures} + 20")
if(passes GREATER most)
  message(FATAL_ERROR "${passes} passes for ${pictures} pictures: more than ${MOST_PASSES_PER_PICTURE} a picture")
endif()
