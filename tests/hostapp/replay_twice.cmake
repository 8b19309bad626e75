# Replays a clip twice with the host program and checks that both replays
# print the same lines, one per clip frame:
#   cmake -DHOST=<kaleido> -DCLIP=<clip.y4m> -DFRAMES=<n> -DENV=NAME=value|... -P replay_twice.cmake
string(REPLACE "|" ";" env "${ENV}")
foreach(run 1 2)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${env} ${HOST} replay ${CLIP}
    RESULT_VARIABLE code
    OUTPUT_VARIABLE out${run}
    ERROR_VARIABLE err
    TIMEOUT 120)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "replay ${run} exited ${code}:\n${err}")
  endif()
  message("replay ${run}: ${err}")
endforeach()
if(NOT out1 STREQUAL out2)
  message(FATAL_ERROR "the two replays differ:\n--- first\n${out1}--- second\n${out2}")
endif()
string(REGEX MATCHALL "\n" lines "${out1}")
list(LENGTH lines count)
if(NOT count EQUAL FRAMES)
  message(FATAL_ERROR "expected ${FRAMES} lines, got ${count}:\n${out1}")
endif()
# picture, 16 hex digits of the mask's hash, moving pixels, x, y, vx, vy, share, sound
if(NOT out1 MATCHES "^1 [0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f] [0-9]+ 100 100 30\\.0 35\\.0 0 -\n")
  message(FATAL_ERROR "the first line is not the first step from (100, 100):\n${out1}")
endif()
if(NOT out1 MATCHES "\n[0-9]+ [0-9a-f]+ [0-9]+ -?[0-9]+ -?[0-9]+ -?[0-9.]+ -?[0-9.]+ [0-9]+ [0-9]\n")
  message(FATAL_ERROR "no impact sound in the replay:\n${out1}")
endif()
message("${count} identical lines")
