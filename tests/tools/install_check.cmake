# Installs the build into a fresh prefix inside the build tree and runs the installed kwatool.
include(${CMAKE_CURRENT_LIST_DIR}/../support/install_and_run.cmake)
set(prefix ${BUILD}/install-check)
install_and_run(${prefix} kwatool)
file(REMOVE_RECURSE ${prefix})
