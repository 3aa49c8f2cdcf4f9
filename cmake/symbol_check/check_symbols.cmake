# cmake -DNM=<nm> -DPROGRAMS=<a;b> -DPATTERN=<grep -E pattern> -DWHAT=<words>
#       -P check_symbols.cmake
# Fails, naming them, when a program's symbols match PATTERN; WHAT says what
# such symbols are.
if(NOT NM OR NOT PROGRAMS OR NOT PATTERN OR NOT WHAT)
  message(FATAL_ERROR "NM, PROGRAMS, PATTERN and WHAT must be given")
endif()
set(found "")
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${NM} -C ${program}
    OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} ${program} failed: ${errors}")
  endif()
  string(LENGTH "${symbols}" length)
  if(length LESS 1000)
    # A stripped program has nothing to show: the check would pass blind.
    message(FATAL_ERROR "${program} has no symbols to check")
  endif()
  # grep, as CMake's own expressions take minutes over a sanitizer build's
  # symbols.
  execute_process(COMMAND ${NM} -C ${program}
    COMMAND grep -E "${PATTERN}"
    OUTPUT_VARIABLE hits)
  if(hits)
    string(APPEND found "${program}:\n${hits}")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${WHAT} in the programs:\n${found}")
endif()
message(STATUS "no ${WHAT} in ${PROGRAMS}")
