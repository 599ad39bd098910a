# Installs the libraries of a build tree into a temporary prefix, configures
# and builds a host project against that install alone, and runs programs
# it built, each of whose standard output must be as expected; removes the
# temporary folder whatever happens.
#
#   cmake -DBUILD_DIR=<korvane build> -DCONSUMER_DIR=<host project sources>
#         -DGENERATOR=<generator> -DCXX_COMPILER=<compiler> -DBUILD_TYPE=<type>
#         -DSANITIZE_FLAGS=<flags or empty> -DLIBDIR=<library folder in the prefix>
#         -DVERSION=<project version> -DSONAME=<soname of libkorvane_parse>
#         [-DCONFIGURE_OPTIONS=<option>;...]   more options for the host's configuration
#         -DRUN_1=<program>;<argument>;... -DEXPECTED_1=<its output>
#         [-DRUN_2=... -DEXPECTED_2=...]       programs in the host's build folder;
#                                              @BUILD@ in an argument is that folder
#         -P install_and_consume.cmake

set(temporary_root "/tmp")
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(temporary_root "$ENV{TMPDIR}")
endif()
string(RANDOM LENGTH 12 suffix)
set(work "${temporary_root}/korvane_package_test_${suffix}")
set(prefix "${work}/prefix")
file(MAKE_DIRECTORY "${work}")

function(fail what)
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "${what}")
endfunction()

# run(<step> <command>...): runs the command and keeps its standard output
# in last_output; fails with everything it printed if it fails.
function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    fail("${step} failed (${result}):\n${output}${errors}")
  endif()
  set(last_output "${output}" PARENT_SCOPE)
endfunction()

# The soname carries the minor number while the major number is 0.
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" major_minor "${VERSION}")
if(CMAKE_MATCH_1 EQUAL 0)
  set(expected_soname "libkorvane_parse.so.${major_minor}")
else()
  set(expected_soname "libkorvane_parse.so.${CMAKE_MATCH_1}")
endif()
if(NOT SONAME STREQUAL expected_soname)
  fail("The soname of version ${VERSION} is ${SONAME}, not ${expected_soname}")
endif()

run("Installing" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
    --config "${BUILD_TYPE}")

# What is installed: the libraries under their soname, the public headers,
# the package with its plugin functions and what they build schema plugins
# from; no internal header and no plugin.
set(cmakedir "${LIBDIR}/cmake/korvane")
foreach(expected
    ${LIBDIR}/${SONAME}
    include/korvane/plugin/manager.h include/korvane/parse/file.h
    include/korvane/geometry/settings.h include/korvane/geometry/taxonomy/points.h
    include/korvane/geometry/conversion/iterator.h
    ${cmakedir}/korvaneConfig.cmake ${cmakedir}/korvaneConfigVersion.cmake
    ${cmakedir}/KorvanePlugin.cmake ${cmakedir}/schema_plugin/express_to_cpp.py
    ${cmakedir}/schema_plugin/schema_plugin.cpp ${cmakedir}/schema_plugin/schema_builder.cpp)
  if(NOT EXISTS "${prefix}/${expected}")
    fail("The install lacks ${expected}")
  endif()
endforeach()
file(GLOB_RECURSE unexpected RELATIVE "${prefix}" "${prefix}/*korvane_parse_schema_*"
     "${prefix}/include/parse/*" "${prefix}/include/plugin/*" "${prefix}/include/geometry/*")
if(unexpected)
  fail("The install holds files it must not: ${unexpected}")
endif()

# The host finds korvane through the prefix only.
set(build "${work}/build")
run("Configuring the host" "${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${build}"
    -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
    "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    "-DCMAKE_CXX_FLAGS=${SANITIZE_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZE_FLAGS}"
    "-DCMAKE_MODULE_LINKER_FLAGS=${SANITIZE_FLAGS}" ${CONFIGURE_OPTIONS})
file(STRINGS "${build}/CMakeCache.txt" found_at REGEX "^korvane_DIR:")
if(NOT found_at STREQUAL "korvane_DIR:PATH=${prefix}/${cmakedir}")
  fail("The host found another korvane: ${found_at}")
endif()
run("Building the host" "${CMAKE_COMMAND}" --build "${build}")

set(index 1)
while(DEFINED RUN_${index})
  string(REPLACE "@BUILD@" "${build}" command "${RUN_${index}}")
  list(GET command 0 program)
  list(REMOVE_AT command 0)
  run("Running ${program}" "${build}/${program}" ${command})
  if(NOT last_output STREQUAL EXPECTED_${index})
    fail("${program} printed:\n${last_output}\ninstead of:\n${EXPECTED_${index}}")
  endif()
  math(EXPR index "${index} + 1")
endwhile()

file(REMOVE_RECURSE "${work}")
