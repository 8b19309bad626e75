# Runs the host program on a clip path that names something other than a
# clip file, made here first, and checks what it did with run_host.cmake:
#   cmake -DHOST=<kaleido> [-DEMULATOR=<wine wrapper>] -DSCRATCH=<dir> [-DDRIVE=Z:]
#         -DKIND=directory|fifo|fed-fifo|dev-null|dev-zero|nul|long -DHOST_COMMAND=run|replay
#         -DENV=NAME=value|... -DEXPECT_CODE=<n> [-DEXPECT_OUTPUT=<regex>] [-DEXPECT_ERROR=<regex>]
#         -P special_clip.cmake
# fed-fifo is a FIFO that the program finds with a writer and a small clip
# in it: a shell holds it open for writing and becomes the program.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(host "${HOST}")
set(wrapper "")
if(KIND STREQUAL "directory")
  set(clip "${DRIVE}${SCRATCH}/clips")
  file(MAKE_DIRECTORY "${SCRATCH}/clips")
elseif(KIND STREQUAL "fifo" OR KIND STREQUAL "fed-fifo")
  set(clip "${SCRATCH}/clip.fifo")
  execute_process(COMMAND mkfifo "${clip}" RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "cannot make the FIFO ${clip}")
  endif()
  if(KIND STREQUAL "fed-fifo")
    # Three 8 x 6 frames of one grey, far less than a pipe holds.
    string(REPEAT "P" 72 planes)
    file(WRITE "${SCRATCH}/small.y4m" "YUV4MPEG2 W8 H6 F30:1 Ip C420jpeg\nFRAME\n${planes}FRAME\n${planes}FRAME\n${planes}")
    set(wrapper sh -c "exec 3<>\"$1\" && cat \"$2\" >&3 && shift 2 && exec \"$@\"" sh "${clip}" "${SCRATCH}/small.y4m")
  endif()
elseif(KIND STREQUAL "dev-null")
  set(clip /dev/null)
elseif(KIND STREQUAL "dev-zero")
  set(clip /dev/zero)
elseif(KIND STREQUAL "nul")
  set(clip NUL)
elseif(KIND STREQUAL "long")
  string(REPEAT "c" 200 part)
  set(clip "${DRIVE}${SCRATCH}/${part}/${part}/${part}.y4m")
else()
  message(FATAL_ERROR "unknown kind ${KIND}")
endif()

if(HOST_COMMAND STREQUAL "run")
  set(command run --seconds 1)
  set(ENV "${ENV}|HV_CLIP_FILE=${clip}")
else()
  set(command replay "${clip}")
endif()
# run_host.cmake takes '|' between the program's arguments.
set(HOST_AND_ARGS ${wrapper} ${HOST} ${command})
list(POP_FRONT HOST_AND_ARGS HOST)
string(REPLACE ";" "|" ARGS "${HOST_AND_ARGS}")
include(${CMAKE_CURRENT_LIST_DIR}/run_host.cmake)
