# The include check, run as a script:
#   cmake -DMANIFEST=<build>/ia_subsystems.cmake -P IaCheckIncludes.cmake
# Fails when a subsystem's source includes a header of a subsystem or a
# platform layer it does not declare, when a platform layer includes a
# header of a subsystem (platform/ never depends on src/), or when a project
# header is included in angle brackets (those are for system and third-party
# headers; project headers take quotes).
cmake_minimum_required(VERSION 3.25)
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "IaCheckIncludes: no manifest given (-DMANIFEST=...)")
endif()
include(${MANIFEST})

set(known ${IA_CHECK_SUBSYSTEMS} ${IA_CHECK_LAYERS})
set(violations)

# The project prefixes ("cnn" of "cnn/Runner.h") the files of a folder include,
# as "<file>:<prefix>" items.
function(included_prefixes folder result)
  file(GLOB_RECURSE files ${folder}/*.h ${folder}/*.cpp)
  set(found)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][A-Za-z0-9_]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([A-Za-z0-9_]+)/.*" "\\1" prefix "${line}")
      list(APPEND found "${file}:${prefix}")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<" AND prefix IN_LIST known)
        set_property(GLOBAL APPEND PROPERTY IA_ANGLED "${file}: project header in angle brackets: ${line}")
      endif()
    endforeach()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

foreach(name IN LISTS IA_CHECK_SUBSYSTEMS)
  included_prefixes(${IA_CHECK_${name}_FOLDER} items)
  foreach(item IN LISTS items)
    string(REGEX MATCH "[^:]+$" prefix "${item}")
    string(REGEX REPLACE ":[^:]+$" "" file "${item}")
    if(prefix IN_LIST known AND NOT prefix IN_LIST IA_CHECK_${name}_ALLOWED)
      list(APPEND violations "${file}: undeclared include of \"${prefix}/\": subsystem ${name} does not declare ${prefix}")
    endif()
  endforeach()
endforeach()

foreach(layer IN LISTS IA_CHECK_LAYERS)
  included_prefixes(${IA_CHECK_LAYER_${layer}_FOLDER} items)
  foreach(item IN LISTS items)
    string(REGEX MATCH "[^:]+$" prefix "${item}")
    string(REGEX REPLACE ":[^:]+$" "" file "${item}")
    if(prefix IN_LIST IA_CHECK_SUBSYSTEMS)
      list(APPEND violations "${file}: undeclared include of \"${prefix}/\": platform layer ${layer} includes a subsystem")
    endif()
  endforeach()
endforeach()

get_property(angled GLOBAL PROPERTY IA_ANGLED)
list(APPEND violations ${angled})
if(violations)
  foreach(violation IN LISTS violations)
    message("${violation}")
  endforeach()
  list(LENGTH violations count)
  message(FATAL_ERROR "Include check failed: ${count} violations")
endif()
list(LENGTH IA_CHECK_SUBSYSTEMS subsystemCount)
list(LENGTH IA_CHECK_LAYERS layerCount)
message(STATUS "Include check passed: ${subsystemCount} subsystems, ${layerCount} platform layers")
