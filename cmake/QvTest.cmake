# qv_add_tests(<target> LABEL <label> SOURCES <files...> LIBS <libs...>
#              [DEFINITIONS <name=value...>] [DEPENDS <targets...>])
# Builds one GoogleTest program for a subsystem and registers each of its
# tests with CTest under the subsystem's label; DEPENDS names programs the
# tests run. Does nothing when BUILD_TESTING is off.
function(qv_add_tests target)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(ARG_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    # Under wine a cold start takes seconds.
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL})
endfunction()
