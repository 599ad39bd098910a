# The installed package: the three libraries, the public headers under
# include/korvane/ and a CMake package of three components, so that a host
# writes
#
#   find_package(korvane 0.1 REQUIRED)                   # every component
#   find_package(korvane 0.1 REQUIRED COMPONENTS parse)  # korvane::parse alone
#   target_link_libraries(host PRIVATE korvane::parse)   # or korvane::geometry
#
# Components: plugin (korvane::plugin), parse (korvane::parse, with plugin
# and Boost's headers) and geometry (korvane::geometry, with parse and
# Eigen 3). The package brings the plugin functions of KorvanePlugin.cmake
# and what they use (schema_plugin/: the EXPRESS-to-table generator and the
# sources of a schema plugin, from parse/schema_plugin/), so that a host builds its own schema, mapping
# and kernel plugins. Plugins, tests and the test schemas are never
# installed; the libraries look for plugins beside themselves or where the
# host says (korvane::plugin::set_search_paths).
include(CMakePackageConfigHelpers)

set(KORVANE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/korvane")

# One export set per component, so that a host that asks for parse alone
# never meets a target that needs Eigen.
foreach(component plugin parse geometry)
  install(TARGETS korvane_${component}
    EXPORT korvane_${component}_targets
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
  install(EXPORT korvane_${component}_targets
    NAMESPACE korvane::
    FILE korvane_${component}_targets.cmake
    DESTINATION "${KORVANE_INSTALL_CMAKEDIR}")
endforeach()
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/korvane"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/korvaneConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/korvaneConfig.cmake"
  INSTALL_DESTINATION "${KORVANE_INSTALL_CMAKEDIR}")
# While the major version is 0 every minor version may break the interface:
# the soname carries the minor number (korvane_library) and only the same
# minor version is compatible; from 1.0 on, the same major version.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(compatibility SameMinorVersion)
else()
  set(compatibility SameMajorVersion)
endif()
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/korvaneConfigVersion.cmake"
  COMPATIBILITY ${compatibility})
install(FILES
  "${PROJECT_BINARY_DIR}/korvaneConfig.cmake"
  "${PROJECT_BINARY_DIR}/korvaneConfigVersion.cmake"
  "${CMAKE_CURRENT_LIST_DIR}/KorvanePlugin.cmake"
  DESTINATION "${KORVANE_INSTALL_CMAKEDIR}")
install(FILES
  "${CMAKE_CURRENT_LIST_DIR}/schema_plugin/express_parser.py"
  "${CMAKE_CURRENT_LIST_DIR}/schema_plugin/express_resolve.py"
  "${CMAKE_CURRENT_LIST_DIR}/schema_plugin/express_to_cpp.py"
  "${CMAKE_CURRENT_LIST_DIR}/schema_plugin/express_tokens.py"
  "${PROJECT_SOURCE_DIR}/parse/schema_plugin/schema_builder.cpp"
  "${PROJECT_SOURCE_DIR}/parse/schema_plugin/schema_builder.h"
  "${PROJECT_SOURCE_DIR}/parse/schema_plugin/schema_plugin.cpp"
  "${PROJECT_SOURCE_DIR}/parse/schema_plugin/schema_table.h"
  DESTINATION "${KORVANE_INSTALL_CMAKEDIR}/schema_plugin")
