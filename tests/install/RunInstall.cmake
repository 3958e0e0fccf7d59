# Installs the build tree BUILD_DIR into a fresh prefix under WORK_DIR, builds
# the outside project against it and runs it; the classes it lists go to the
# output. The installed pkg-config file must describe the same prefix.
cmake_minimum_required(VERSION 3.25)
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/outside -B ${WORK_DIR}/outside -G Ninja
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/outside)
run(${WORK_DIR}/outside/outside_host)
message("${output}")

find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB_RECURSE pcFiles ${prefix}/*/imageanalysis.pc)
get_filename_component(pcFolder "${pcFiles}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pcFolder})
run(${PKG_CONFIG} --variable=module imageanalysis)
string(STRIP "${output}" module)
if(NOT EXISTS ${module})
  message(FATAL_ERROR "pkg-config names a module that is not installed: ${module}")
endif()
message("pkg-config module: ${module}")
