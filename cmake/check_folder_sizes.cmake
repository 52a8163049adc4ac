# Fails when a source folder holds more than MAX_FILES sources of its own
# (.h and .cpp, subfolders not counted): past about forty a newcomer no
# longer finds a file by its name, and the folder wants rooms. Run as
#   cmake -DSOURCE_DIR=<src folder> [-DMAX_FILES=40] -P check_folder_sizes.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "check_folder_sizes: pass -DSOURCE_DIR=<src folder>")
endif()
if(NOT DEFINED MAX_FILES)
  set(MAX_FILES 40)
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

file(GLOB_RECURSE sources "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(folders "")
foreach(file IN LISTS sources)
  get_filename_component(folder "${file}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders)

set(oversized 0)
foreach(folder IN LISTS folders)
  file(GLOB own "${folder}/*.h" "${folder}/*.cpp")
  list(LENGTH own count)
  if(count GREATER MAX_FILES)
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${folder}")
    message(STATUS "folder size: ${rel} holds ${count} sources (at most ${MAX_FILES})")
    math(EXPR oversized "${oversized} + 1")
  endif()
endforeach()

if(oversized GREATER 0)
  message(FATAL_ERROR "check_folder_sizes: ${oversized} folder(s) past ${MAX_FILES} sources")
endif()
message(STATUS "check_folder_sizes: every folder holds at most ${MAX_FILES} sources")
