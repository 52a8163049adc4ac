# Checks the walls between layers that one CMake target cannot see, by the
# quoted #include lines of the sources. Run as
#   cmake -DSOURCE_DIR=<src folder> -P check_include_walls.cmake
# It prints every include that crosses a wall and fails when there is one.
#
# The walls:
#   - the UI kit (common/widgets, common/components, common/style) is handed
#     what it shows and may do: it includes no service, no engine and no
#     screen;
#   - the transport (common/services/transport) includes no service above it;
#   - the foundation includes nothing outside itself;
#   - nothing under common/ includes the screens (pages/) or the window shell
#     (windowing/).
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "check_include_walls: pass -DSOURCE_DIR=<src folder>")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# wall name | folders it holds | include prefixes they may not use | allowed
# exceptions among those prefixes (a ;-list inside one field, written with ,)
set(walls
  "ui-kit|common/widgets,common/components,common/style|common/services/,engine/,pages/,windowing/,runner/|"
  "transport|common/services/transport|common/services/,blueprint_core/,blueprint_app/,engine/,pages/,windowing/,runner/|common/services/transport/"
  "foundation|foundation|*|foundation/"
  "common-below-screens|common|pages/,windowing/,runner/|"
  "chart-core|jov_view_chart/core|*|foundation/,jov_view_chart/core/"
  "chart|jov_view_chart|common/services/,common/trading/,blueprint_core/,blueprint_app/,engine/,pages/,windowing/,runner/,common/widgets/,common/components/|")

set(violations 0)
foreach(wall IN LISTS walls)
  string(REPLACE "|" ";" parts "${wall}")
  list(GET parts 0 name)
  list(GET parts 1 folders)
  list(GET parts 2 banned)
  list(LENGTH parts n)
  set(allowed "")
  if(n GREATER 3)
    list(GET parts 3 allowed)
  endif()
  string(REPLACE "," ";" folders "${folders}")
  string(REPLACE "," ";" banned "${banned}")
  string(REPLACE "," ";" allowed "${allowed}")
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(file IN LISTS files)
      file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" target "${line}")
        # A generated moc file beside its source is the file's own.
        if(target MATCHES "\\.moc$")
          continue()
        endif()
        set(hit FALSE)
        foreach(prefix IN LISTS banned)
          if(prefix STREQUAL "*")
            set(hit TRUE)
          else()
            string(FIND "${target}" "${prefix}" at)
            if(at EQUAL 0)
              set(hit TRUE)
            endif()
          endif()
        endforeach()
        foreach(prefix IN LISTS allowed)
          string(FIND "${target}" "${prefix}" at)
          if(at EQUAL 0)
            set(hit FALSE)
          endif()
        endforeach()
        if(hit)
          file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
          message(STATUS "include wall '${name}': ${rel} includes \"${target}\"")
          math(EXPR violations "${violations} + 1")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "check_include_walls: ${violations} include(s) cross a wall")
endif()
message(STATUS "check_include_walls: no include crosses a wall")
