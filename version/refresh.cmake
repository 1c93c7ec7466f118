# Writes OUT from IN with the toolset's version, the git commit of the source included
# where the source is a git checkout. Run at configure time (included) and at every build
# (cmake -P); configure_file rewrites OUT only when its text changes, so a build whose
# commit is unchanged recompiles nothing, and a new commit recompiles only what includes
# the generated header.
#
# In: TOOLSET_VERSION, TOOLSET_SOURCE_DIR, TOOLSET_GIT_EXECUTABLE (empty without git),
#     TOOLSET_IN, TOOLSET_OUT.
set(TOOLSET_GIT "")
if(TOOLSET_GIT_EXECUTABLE)
  execute_process(COMMAND ${TOOLSET_GIT_EXECUTABLE} -C ${TOOLSET_SOURCE_DIR} rev-parse --short HEAD
                  OUTPUT_VARIABLE TOOLSET_GIT OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE toolset_git_status)
  if(NOT toolset_git_status EQUAL 0)
    set(TOOLSET_GIT "")
  endif()
endif()
if(TOOLSET_GIT)
  set(TOOLSET_VERSION_LONG "${TOOLSET_VERSION} (git ${TOOLSET_GIT})")
else()
  set(TOOLSET_VERSION_LONG "${TOOLSET_VERSION}")
endif()
configure_file(${TOOLSET_IN} ${TOOLSET_OUT} @ONLY)
