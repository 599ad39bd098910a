# Checks what the built libraries export: some functions (none would mean
# the API lost its export macro) and no function of Boost's (a host must
# never bind to the Boost code compiled into a library; the type information
# and vtables Boost marks visible may stay).
#
#   cmake -DNM=<nm> -DLIBRARIES=<library>;... -P exported_symbols.cmake
foreach(library ${LIBRARIES})
  execute_process(COMMAND "${NM}" -D --defined-only "${library}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${library}: ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  set(functions 0)
  set(boost_functions "")
  foreach(line ${lines})
    # "<address> <type> <mangled name>"; T, W and i are functions.
    if(line MATCHES "^[0-9a-f]+ [TWi] ([^ ]+)$")
      set(name "${CMAKE_MATCH_1}")
      math(EXPR functions "${functions} + 1")
      # Members and functions of namespace boost, const or not.
      if(name MATCHES "^_ZN[KVRO]*5boost")
        list(APPEND boost_functions "${name}")
      endif()
    endif()
  endforeach()
  if(functions EQUAL 0)
    message(FATAL_ERROR "${library} exports no function at all")
  endif()
  if(boost_functions)
    list(JOIN boost_functions "\n  " listed)
    message(FATAL_ERROR "${library} exports Boost functions:\n  ${listed}")
  endif()
  message(STATUS "${library}: ${functions} functions exported, none of Boost's")
endforeach()
