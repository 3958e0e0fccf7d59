# Installation and the package: the platform layers (libraries and public
# headers, see ia_platform_layer), the module and the host program, all in the
# library folder so that the host finds the module and its sibling modules
# next to itself; bin/imganalysis links to the host there.
#
# Outside CMake projects use find_package(ImageAnalysis): the imported targets
# ImageAnalysis::<layer> and ImageAnalysis::imageanalysis (the module, to be
# loaded with dlopen from $<TARGET_FILE:ImageAnalysis::imageanalysis>).
# Others use pkg-config "imageanalysis" (its variable "module" is the module's path).
include_guard(GLOBAL)
include(CMakePackageConfigHelpers)

set(IA_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ImageAnalysis)

install(TARGETS imageanalysis EXPORT ImageAnalysisTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS imganalysis RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK ../${CMAKE_INSTALL_LIBDIR}/imganalysis
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/imganalysis\" SYMBOLIC)")

install(EXPORT ImageAnalysisTargets NAMESPACE ImageAnalysis:: DESTINATION ${IA_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ImageAnalysisConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ImageAnalysisConfig.cmake INSTALL_DESTINATION ${IA_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ImageAnalysisConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ImageAnalysisConfig.cmake ${CMAKE_BINARY_DIR}/ImageAnalysisConfigVersion.cmake
  DESTINATION ${IA_PACKAGE_DIR})

# Relocatable: the prefix is found from the file's own folder.
file(RELATIVE_PATH IA_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/imageanalysis.pc.in ${CMAKE_BINARY_DIR}/imageanalysis.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/imageanalysis.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The shared-files folder "Image.Patterns" of the models the project makes
# itself (the default visual vocabularies and letter classifier, see
# samples/CMakeLists.txt) and the face cascade: copied
# beside the module in the build and installed beside it.
set(IA_SHIPPED_PATTERNS_DIR ${PROJECT_SOURCE_DIR}/samples/Image.Patterns)
file(GLOB IA_SHIPPED_PATTERNS CONFIGURE_DEPENDS ${IA_SHIPPED_PATTERNS_DIR}/*.icp)
set(IA_SHIPPED_PATTERN_COPIES)
foreach(pattern IN LISTS IA_SHIPPED_PATTERNS)
  get_filename_component(name ${pattern} NAME)
  set(copy ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/Image.Patterns/${name})
  add_custom_command(OUTPUT ${copy} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${pattern} ${copy}
    DEPENDS ${pattern} VERBATIM)
  list(APPEND IA_SHIPPED_PATTERN_COPIES ${copy})
endforeach()
# The face detector's cascade engine reads Debian's frontal face cascade
# (package opencv-data) from the folder the patterns manager names.
find_file(IA_FRONTAL_FACE_CASCADE haarcascade_frontalface_alt2.xml
  PATHS /usr/share/opencv4/haarcascades /usr/share/opencv/haarcascades NO_DEFAULT_PATH REQUIRED)
set(IA_CASCADES_SUBDIR Image.Patterns/openCV/data/haarcascades)
set(copy ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/${IA_CASCADES_SUBDIR}/haarcascade_frontalface_alt2.xml)
add_custom_command(OUTPUT ${copy} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${IA_FRONTAL_FACE_CASCADE} ${copy}
  DEPENDS ${IA_FRONTAL_FACE_CASCADE} VERBATIM)
list(APPEND IA_SHIPPED_PATTERN_COPIES ${copy})
add_custom_target(shipped_patterns ALL DEPENDS ${IA_SHIPPED_PATTERN_COPIES})
add_dependencies(imageanalysis shipped_patterns)
install(FILES ${IA_SHIPPED_PATTERNS} DESTINATION ${CMAKE_INSTALL_LIBDIR}/Image.Patterns)
install(FILES ${IA_FRONTAL_FACE_CASCADE} DESTINATION ${CMAKE_INSTALL_LIBDIR}/${IA_CASCADES_SUBDIR})
