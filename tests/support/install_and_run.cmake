# install_and_run(PREFIX PROGRAM): installs the build (BUILD) into a fresh PREFIX and checks
# that the installed PROGRAM answers --version with its name.
function(install_and_run prefix program)
  file(REMOVE_RECURSE ${prefix})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
  endif()
  execute_process(COMMAND ${prefix}/bin/${program} --version RESULT_VARIABLE status OUTPUT_VARIABLE version)
  if(NOT status EQUAL 0 OR NOT version MATCHES "^${program} ")
    message(FATAL_ERROR "the installed ${program} does not run: ${status} ${version}")
  endif()
endfunction()
