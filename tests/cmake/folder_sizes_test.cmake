# The folder-size check must pass a tree whose folders hold forty sources
# each (subfolders not counted, other files not counted) and fail, naming
# the folder, on one that holds forty-one. Run as
#   cmake -DCHECKER=<check_folder_sizes.cmake> -DWORK_DIR=<scratch> -P folder_sizes_test.cmake
cmake_minimum_required(VERSION 3.25)

function(fill folder count extension)
  foreach(i RANGE 1 ${count})
    file(WRITE "${folder}/file_${i}.${extension}" "\n")
  endforeach()
endfunction()

function(run label expect_fail expect_text)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${WORK_DIR} -P "${CHECKER}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(all "${out}${err}")
  if(expect_fail AND rc EQUAL 0)
    message(FATAL_ERROR "${label}: the check passed an oversized folder\n${all}")
  endif()
  if(NOT expect_fail AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${label}: the check failed a tree within the limit\n${all}")
  endif()
  string(FIND "${all}" "${expect_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${label}: the check's output does not say \"${expect_text}\"\n${all}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
# Forty sources beside their own forty in a subfolder, and files that are not sources.
fill("${WORK_DIR}/services/order" 20 h)
foreach(i RANGE 1 20)
  file(WRITE "${WORK_DIR}/services/order/file_${i}.cpp" "\n")
endforeach()
fill("${WORK_DIR}/services/order/modify" 40 cpp)
fill("${WORK_DIR}/services/order" 5 md)
run("forty in a folder" FALSE "every folder holds at most 40 sources")

file(WRITE "${WORK_DIR}/services/order/modify/one_more.h" "\n")
run("forty-one in a folder" TRUE "folder size: services/order/modify holds 41 sources")
file(REMOVE_RECURSE "${WORK_DIR}")
