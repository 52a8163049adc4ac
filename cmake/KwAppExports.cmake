# Fills the application library's version script: every name that the
# objects listed in OBJECTS_FILE (those whose path has one of the folders in
# FOLDERS) define globally, between the fixed names of TEMPLATE. Writes
# OUTPUT only when it changes.
#   cmake -DNM=... -DOBJECTS_FILE=... -DFOLDERS="/foundation/;/engine/" \
#         -DTEMPLATE=... -DOUTPUT=... -P KwAppExports.cmake
file(READ ${OBJECTS_FILE} objects)
set(chosen)
foreach(object IN LISTS objects)
  foreach(folder IN LISTS FOLDERS)
    if(object MATCHES "${folder}")
      list(APPEND chosen ${object})
      break()
    endif()
  endforeach()
endforeach()
if(NOT chosen)
  message(FATAL_ERROR "no objects of ${FOLDERS} in ${OBJECTS_FILE}")
endif()
execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${chosen}
  OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\n[^ \n:]+ [A-Za-z] " lines "\n${listing}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n([^ ]+) .*" "\\1" name "${line}")
  list(APPEND names ${name})
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(KW_LAYER_NAMES)
foreach(name IN LISTS names)
  string(APPEND KW_LAYER_NAMES "    ${name};\n")
endforeach()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
