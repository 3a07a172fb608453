# cmake -DOUTPUT=<zip> -DFOLDER=<name> -DSOURCE_DIR=<tree> -DGIT=<git>
#       -DPYTHON=<python3> -P zip.cmake -- FILE...
# Packs the files into OUTPUT under FOLDER/ (cmake/zip.py), every entry dated
# one time that depends on the commit only, so that every build of a commit
# gives the same bytes:
#   - SOURCE_DATE_EPOCH when set (seconds since 1970);
#   - else the time of the tree's commit, `git log -1 --format=%ct`;
#   - a tree without git (no .git in SOURCE_DIR): 1980-01-01 00:00:00 UTC,
#     the earliest time a zip holds.
# A git tree whose commit git cannot read (git missing, a checkout of another
# user that git refuses) is an error, not the fixed time: that zip would
# differ from the one of the same commit built elsewhere.
set(files)
set(after_dashes OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND files "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes ON)
  endif()
endforeach()
if(NOT files OR NOT OUTPUT OR NOT FOLDER OR NOT SOURCE_DIR OR NOT PYTHON)
  message(FATAL_ERROR "usage: cmake -DOUTPUT=<zip> -DFOLDER=<name> -DSOURCE_DIR=<tree> "
    "-DGIT=<git> -DPYTHON=<python3> -P zip.cmake -- FILE...")
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(time "$ENV{SOURCE_DATE_EPOCH}")
  string(LENGTH "${time}" digits)
  if(NOT time MATCHES "^[0-9]+$" OR digits GREATER 12)
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"${time}\", not a number of seconds")
  endif()
  set(origin "SOURCE_DATE_EPOCH")
elseif(EXISTS "${SOURCE_DIR}/.git")
  set(error "git not found")
  if(GIT)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE time ERROR_VARIABLE error RESULT_VARIABLE status
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT GIT OR NOT status EQUAL 0 OR NOT time MATCHES "^[0-9]+$")
    message(FATAL_ERROR "Cannot read the commit time of ${SOURCE_DIR} for the zip's "
      "entries (${error}). Set SOURCE_DATE_EPOCH to it (git log -1 --format=%ct).")
  endif()
  set(origin "the commit")
else()
  set(time 315532800)
  set(origin "no git: the fixed time")
endif()

execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/zip.py"
  "${OUTPUT}" "${FOLDER}" "${time}" ${files} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Writing ${OUTPUT} failed")
endif()
message(STATUS "${OUTPUT}: entries dated ${time} (${origin})")
