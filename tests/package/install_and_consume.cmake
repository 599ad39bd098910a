# Installs the libraries of a build tree into a temporary prefix, builds the
# consumer of consumer/ against that install alone and runs it on a model
# with a test schema plugin; removes the temporary folder whatever happens.
#
#   cmake -DBUILD_DIR=<korvane build> -DCONSUMER_DIR=<consumer sources>
#         -DGENERATOR=<generator> -DCXX_COMPILER=<compiler> -DBUILD_TYPE=<type>
#         -DSANITIZE_FLAGS=<flags or empty> -DMODEL=<model> -DPLUGIN_DIR=<folder>
#         -DEXPECTED=<expected output> -DLIBDIR=<library folder in the prefix>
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

run("Installing" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
    --config "${BUILD_TYPE}")

# What is installed: the public headers and the package, no internal header
# and no plugin.
foreach(expected
    include/korvane/plugin/manager.h include/korvane/parse/file.h
    include/korvane/geometry/settings.h include/korvane/geometry/taxonomy/points.h
    include/korvane/geometry/conversion/iterator.h
    ${LIBDIR}/cmake/korvane/korvaneConfig.cmake ${LIBDIR}/cmake/korvane/korvaneConfigVersion.cmake)
  if(NOT EXISTS "${prefix}/${expected}")
    fail("The install lacks ${expected}")
  endif()
endforeach()
file(GLOB_RECURSE unexpected RELATIVE "${prefix}" "${prefix}/*korvane_parse_schema_*"
     "${prefix}/include/parse/*" "${prefix}/include/plugin/*" "${prefix}/include/geometry/*")
if(unexpected)
  fail("The install holds files it must not: ${unexpected}")
endif()

# The consumer finds korvane through the prefix only.
run("Configuring the consumer" "${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${work}/build"
    -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
    "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    "-DCMAKE_CXX_FLAGS=${SANITIZE_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZE_FLAGS}")
file(STRINGS "${work}/build/CMakeCache.txt" found_at REGEX "^korvane_DIR:")
if(NOT found_at STREQUAL "korvane_DIR:PATH=${prefix}/${LIBDIR}/cmake/korvane")
  fail("The consumer found another korvane: ${found_at}")
endif()
run("Building the consumer" "${CMAKE_COMMAND}" --build "${work}/build")

run("Running the consumer" "${work}/build/korvane_consumer" "${MODEL}" "${PLUGIN_DIR}")
if(NOT last_output STREQUAL EXPECTED)
  fail("The consumer printed:\n${last_output}\ninstead of:\n${EXPECTED}")
endif()

file(REMOVE_RECURSE "${work}")
