# Runs the template packager twice, in two time zones, into fresh folders:
# both runs must write the same five files byte for byte, and those must be
# the files the build bundled.
#
#   cmake -DPACKAGER=<exe> -DWORK_DIR=<scratch> -DSHIPPED_DIR=<bundled> -P template_packager_repro.cmake

foreach(run IN ITEMS utc kiritimati)
  set(dir "${WORK_DIR}/${run}")
  file(REMOVE_RECURSE "${dir}")
  if(run STREQUAL "utc")
    set(zone "UTC")
  else()
    set(zone "Pacific/Kiritimati")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=${zone} "${PACKAGER}" "${dir}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "packager run in ${zone} failed: ${rc}")
  endif()
endforeach()

file(GLOB files RELATIVE "${WORK_DIR}/utc" "${WORK_DIR}/utc/*.kbpz")
list(LENGTH files count)
if(NOT count EQUAL 5)
  message(FATAL_ERROR "expected 5 packages, found ${count}: ${files}")
endif()
foreach(name IN LISTS files)
  foreach(other IN ITEMS "${WORK_DIR}/kiritimati" "${SHIPPED_DIR}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/utc/${name}" "${other}/${name}"
      RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      message(FATAL_ERROR "${name} differs from ${other}/${name}")
    endif()
  endforeach()
endforeach()
message(STATUS "5 packages reproduced")
