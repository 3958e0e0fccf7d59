# Subsystems of the module: one folder src/<name>/ each, declared with
# ia_add_subsystem. A subsystem is an OBJECT library ia_<name> (what the
# module links) and an INTERFACE library ia::<name> that brings the objects
# of the subsystem and of every subsystem it depends on (what tests link).
#
#   ia_add_subsystem(NAME <name>
#     [SOURCES <file>...]       default: the folder's *.cpp
#     [DEPENDS <subsystem>...]  subsystems whose headers and objects it uses
#     [LIBRARIES <target>...]   platform layers and outside libraries it links
#     [HEADERS <target>...])    platform layers whose headers only it uses
#
# A subsystem's headers are reachable as "<name>/X.h" only by targets that
# declare it: its include folder holds nothing but a link to its own folder.
# A subsystem must be declared after the subsystems it depends on, so the
# order of the add_subdirectory lines is a dependency order.
include_guard(GLOBAL)

set(IA_HEADER_ROOT ${CMAKE_BINARY_DIR}/ia_include)
set(IA_MANIFEST ${CMAKE_BINARY_DIR}/ia_subsystems.cmake)

# The include folder name of a platform layer target ("zlib" for zlib_layer),
# empty for outside libraries.
function(ia_layer_prefix target result)
  set(prefix "")
  if(TARGET ${target})
    get_target_property(prefix ${target} IA_INCLUDE_PREFIX)
    if(NOT prefix)
      set(prefix "")
    endif()
  endif()
  set(${result} "${prefix}" PARENT_SCOPE)
endfunction()

# Marks a platform layer: its headers are included as "<prefix>/X.h". The
# layer is installed with its public headers (its folder's include/) and
# exported in the package (cmake/IaPackage.cmake).
function(ia_platform_layer target prefix)
  set_target_properties(${target} PROPERTIES IA_INCLUDE_PREFIX ${prefix})
  get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
  list(TRANSFORM includes REPLACE "^(.+)$" "$<BUILD_INTERFACE:\\1>")
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
    "${includes};$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
  install(TARGETS ${target} EXPORT ImageAnalysisTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  set_property(GLOBAL APPEND PROPERTY IA_PLATFORM_LAYERS ${target})
  set_property(GLOBAL PROPERTY IA_LAYER_${target}_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

function(ia_add_subsystem)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME" "SOURCES;DEPENDS;LIBRARIES;HEADERS")
  set(name ${arg_NAME})
  set(target ia_${name})
  if(NOT arg_SOURCES)
    file(GLOB arg_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()

  set(closure)
  foreach(dependency IN LISTS arg_DEPENDS)
    get_property(known GLOBAL PROPERTY IA_SUBSYSTEM_${dependency}_CLOSURE SET)
    if(NOT known)
      message(FATAL_ERROR "Subsystem ${name} depends on ${dependency}, which is not declared before it: "
        "add_subdirectory(${dependency}) must come before add_subdirectory(${name}).")
    endif()
    get_property(nested GLOBAL PROPERTY IA_SUBSYSTEM_${dependency}_CLOSURE)
    list(APPEND closure ${nested})
  endforeach()
  list(APPEND closure ${name})
  list(REMOVE_DUPLICATES closure)

  add_library(${target} OBJECT ${arg_SOURCES})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  file(MAKE_DIRECTORY ${IA_HEADER_ROOT}/${name})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${IA_HEADER_ROOT}/${name}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${IA_HEADER_ROOT}/${name})
  foreach(dependency IN LISTS arg_DEPENDS)
    target_link_libraries(${target} PUBLIC ia_${dependency})
  endforeach()
  target_link_libraries(${target} PUBLIC ${arg_LIBRARIES})
  foreach(layer IN LISTS arg_HEADERS)
    target_include_directories(${target} PUBLIC $<TARGET_PROPERTY:${layer},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()

  add_library(ia_${name}_linked INTERFACE)
  add_library(ia::${name} ALIAS ia_${name}_linked)
  target_link_libraries(ia_${name}_linked INTERFACE ${target})
  foreach(member IN LISTS closure)
    target_sources(ia_${name}_linked INTERFACE $<TARGET_OBJECTS:ia_${member}>)
  endforeach()

  # What the include check allows this folder: itself, what it declares.
  set(allowed ${name} ${arg_DEPENDS})
  foreach(library IN LISTS arg_LIBRARIES arg_HEADERS)
    ia_layer_prefix(${library} prefix)
    if(prefix)
      list(APPEND allowed ${prefix})
    endif()
  endforeach()
  # The frame's RegisteredNames.h defines the lists' type; the others are lists.
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/RegisteredNames.h AND NOT name STREQUAL "frame")
    set_property(GLOBAL APPEND PROPERTY IA_REGISTERED_NAMES ${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY IA_SUBSYSTEMS ${name})
  set_property(GLOBAL PROPERTY IA_SUBSYSTEM_${name}_CLOSURE ${closure})
  set_property(GLOBAL PROPERTY IA_SUBSYSTEM_${name}_DEPENDS ${arg_DEPENDS})
  set_property(GLOBAL PROPERTY IA_SUBSYSTEM_${name}_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY IA_SUBSYSTEM_${name}_ALLOWED ${allowed})
endfunction()

# Writes the manifest the include check reads: every subsystem folder with
# what it may include, every platform layer folder, and the prefixes of both.
function(ia_write_manifest)
  get_property(subsystems GLOBAL PROPERTY IA_SUBSYSTEMS)
  get_property(layers GLOBAL PROPERTY IA_PLATFORM_LAYERS)
  set(content "# Generated by ia_write_manifest.\n")
  string(APPEND content "set(IA_CHECK_SUBSYSTEMS \"${subsystems}\")\n")
  foreach(name IN LISTS subsystems)
    get_property(folder GLOBAL PROPERTY IA_SUBSYSTEM_${name}_FOLDER)
    get_property(allowed GLOBAL PROPERTY IA_SUBSYSTEM_${name}_ALLOWED)
    string(APPEND content "set(IA_CHECK_${name}_FOLDER \"${folder}\")\n")
    string(APPEND content "set(IA_CHECK_${name}_ALLOWED \"${allowed}\")\n")
    get_property(depends GLOBAL PROPERTY IA_SUBSYSTEM_${name}_DEPENDS)
    string(APPEND content "set(IA_CHECK_${name}_DEPENDS \"${depends}\")\n")
  endforeach()
  set(prefixes)
  foreach(layer IN LISTS layers)
    ia_layer_prefix(${layer} prefix)
    get_property(folder GLOBAL PROPERTY IA_LAYER_${layer}_FOLDER)
    list(APPEND prefixes ${prefix})
    string(APPEND content "set(IA_CHECK_LAYER_${prefix}_FOLDER \"${folder}\")\n")
  endforeach()
  string(APPEND content "set(IA_CHECK_LAYERS \"${prefixes}\")\n")
  file(GENERATE OUTPUT ${IA_MANIFEST} CONTENT "${content}")
endfunction()

# Collects the subsystems' registered-names lists into one header,
# "frame/AllRegisteredNames.h" under ${IA_HEADER_ROOT}/checklist.
function(ia_write_registered_names)
  get_property(subsystems GLOBAL PROPERTY IA_REGISTERED_NAMES)
  set(includes "")
  set(lists "")
  foreach(name IN LISTS subsystems)
    get_property(folder GLOBAL PROPERTY IA_SUBSYSTEM_${name}_FOLDER)
    string(APPEND includes "#include \"${folder}/RegisteredNames.h\"\n")
    string(APPEND lists "    ${name}Names,\n")
  endforeach()
  file(CONFIGURE OUTPUT ${IA_HEADER_ROOT}/checklist/frame/AllRegisteredNames.h CONTENT
"// Generated by ia_write_registered_names: every subsystem's registered names.
#pragma once
#include \"frame/RegisteredNames.h\"
${includes}#include <span>

namespace Image::RegisteredNames {

inline constexpr std::span<const CName> BySubsystem[] = {
${lists}};

} // namespace Image::RegisteredNames
" @ONLY)
endfunction()
