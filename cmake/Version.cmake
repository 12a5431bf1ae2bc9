# The version every program prints for --version: the project version, and when the source is
# a git checkout, the revision it was configured from ("1.0.0+g1a2b3c4"; cmake reads it when it
# configures). Only the programs' entry files include the generated header, so a new revision
# recompiles those alone.
set(TELVORO_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE _revision OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _git_result ERROR_QUIET)
  if(_git_result EQUAL 0 AND _revision MATCHES "^[0-9a-f]+$")
    set(TELVORO_VERSION "${PROJECT_VERSION}+g${_revision}")
  endif()
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/TelvoroVersion.h.in ${PROJECT_BINARY_DIR}/generated/TelvoroVersion.h @ONLY)
add_library(telvoro_version INTERFACE)
target_include_directories(telvoro_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
