# The installed package: the three libraries, the public headers under
# include/korvane/ and a CMake package, so that a host writes
#
#   find_package(korvane 0.1 REQUIRED)
#   target_link_libraries(host PRIVATE korvane::parse)   # or korvane::geometry
#
# Plugins, tests and the test schemas are never installed; the libraries
# look for plugins beside themselves or where the host says
# (korvane::plugin::set_search_paths).
include(CMakePackageConfigHelpers)

set(KORVANE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/korvane")

install(TARGETS korvane_plugin korvane_parse korvane_geometry
  EXPORT korvane_targets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/korvane"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(EXPORT korvane_targets
  NAMESPACE korvane::
  FILE korvaneTargets.cmake
  DESTINATION "${KORVANE_INSTALL_CMAKEDIR}")

configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/korvaneConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/korvaneConfig.cmake"
  INSTALL_DESTINATION "${KORVANE_INSTALL_CMAKEDIR}")
# The soname changes with the major version, and so does compatibility.
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/korvaneConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/korvaneConfig.cmake"
  "${PROJECT_BINARY_DIR}/korvaneConfigVersion.cmake"
  DESTINATION "${KORVANE_INSTALL_CMAKEDIR}")
