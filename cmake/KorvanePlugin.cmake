# Builds plugin libraries the way the plugin manager finds and loads them.
#
#   korvane_add_plugin(<target>
#     KIND <prefix>              file-name prefix of the plugin's kind, one of
#                                parse_schema_, geometry_mapping_,
#                                geometry_kernel_, geometry_tree_, document_,
#                                geometry_
#     NAME <name>                the name the plugin serves; for a schema
#                                plugin the schema name in lower case
#     SOURCES <file>...          the plugin's sources; they define the three
#                                entry points (korvane/plugin/entry_points.h)
#     [LIBS <library>...]        linked privately, e.g. korvane_parse for a
#                                schema plugin (korvane_plugin is always linked)
#     [OUTPUT_DIRECTORY <dir>]   where the file goes; default: the folder of
#                                the libraries, which is where the libraries
#                                look for their plugins when the host
#                                configures no search path
#     [UNCHECKED_ENTRY_POINTS])  skip the link-time check that the three entry
#                                points are defined (for deliberately broken
#                                test plugins)
#
# The result is a MODULE library named korvane_<prefix><name>.so (no "lib"
# prefix), with RPATH $ORIGIN so that libraries beside it are found, built
# with -fno-gnu-unique under gcc so that unloading the plugin really unloads
# it (objects and static libraries linked into it need
# korvane_compile_for_plugins for the same). Unless UNCHECKED_ENTRY_POINTS is given, linking fails when the sources
# do not define korvane_plugin_abi_v2, korvane_plugin_metadata_v1 and the
# registration entry of the kind.

set(_KORVANE_PLUGIN_KINDS
  parse_schema_ geometry_mapping_ geometry_kernel_ geometry_tree_ document_ geometry_)
set(_KORVANE_PLUGIN_REGISTRATION_SYMBOLS
  korvane_register_schema_plugin_v1
  korvane_register_mapping_plugin_v1
  korvane_register_kernel_plugin_v1
  korvane_register_tree_plugin_v1
  korvane_register_document_serializer_plugin_v1
  korvane_register_geometry_serializer_plugin_v1)

# korvane_compile_for_plugins(<target>...): code that goes into plugins from
# other targets (object or static libraries) is compiled as the plugins are,
# without unique symbols under gcc: one such symbol in any object pins the
# plugin in memory for the life of the process.
function(korvane_compile_for_plugins)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(target ${ARGN})
      target_compile_options(${target} PRIVATE -fno-gnu-unique)
    endforeach()
  endif()
endfunction()

function(korvane_add_plugin target)
  cmake_parse_arguments(ARG "UNCHECKED_ENTRY_POINTS" "KIND;NAME;OUTPUT_DIRECTORY"
                        "SOURCES;LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "korvane_add_plugin(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_NAME OR NOT ARG_SOURCES)
    message(FATAL_ERROR "korvane_add_plugin(${target}) needs NAME and SOURCES")
  endif()
  list(FIND _KORVANE_PLUGIN_KINDS "${ARG_KIND}" kind_index)
  if(kind_index LESS 0)
    message(FATAL_ERROR
      "korvane_add_plugin(${target}): KIND must be one of ${_KORVANE_PLUGIN_KINDS}")
  endif()
  list(GET _KORVANE_PLUGIN_REGISTRATION_SYMBOLS ${kind_index} registration_symbol)

  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE korvane_plugin ${ARG_LIBS})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "korvane_${ARG_KIND}${ARG_NAME}"
    SUFFIX ".so"
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
  endif()
  # Unique symbols pin a library in memory for the life of the process.
  korvane_compile_for_plugins(${target})
  if(NOT ARG_UNCHECKED_ENTRY_POINTS)
    target_link_options(${target} PRIVATE
      "LINKER:--require-defined=korvane_plugin_abi_v2"
      "LINKER:--require-defined=korvane_plugin_metadata_v1"
      "LINKER:--require-defined=${registration_symbol}")
  endif()
  korvane_link_no_undefined(${target})
  korvane_set_warnings(${target})
endfunction()
