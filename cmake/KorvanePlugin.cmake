# Builds plugin libraries the way the plugin manager finds and loads them.
# Installed with the package: a host that finds korvane (find_package) has
# both functions below, as korvane's own build has.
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
#     [LIBS <library>...]        linked privately, e.g. korvane::parse for a
#                                schema plugin, korvane::geometry for a
#                                mapping or a kernel (korvane::plugin is
#                                always linked)
#     [OUTPUT_DIRECTORY <dir>]   where the file goes; default: the folder of
#                                the target's library output (in korvane's
#                                own build the folder of the libraries, which
#                                is where the libraries look for their
#                                plugins when the host configures no search
#                                path)
#     [UNCHECKED_ENTRY_POINTS])  skip the link-time check that the three entry
#                                points are defined (for deliberately broken
#                                test plugins)
#
# The result is a MODULE library named korvane_<prefix><name>.so (no "lib"
# prefix), with RPATH $ORIGIN so that libraries beside it are found, built
# with -fno-gnu-unique under gcc so that unloading the plugin really unloads
# it (objects and static libraries linked into it need
# korvane_compile_for_plugins for the same). Unless UNCHECKED_ENTRY_POINTS is
# given, linking fails when the sources do not define korvane_plugin_abi_v2,
# korvane_plugin_metadata_v1 and the registration entry of the kind.
#
#   korvane_add_schema_plugin(<target>
#     EXPRESS <file>             an EXPRESS schema file (ISO 10303-11)
#     [OUTPUT_DIRECTORY <dir>])  as for korvane_add_plugin
#
# The schema plugin of the file's schema: korvane_parse_schema_<schema name
# in lower case>.so, serving the name of the file's SCHEMA declaration. At
# build time express_to_cpp.py (Python 3, standard library only) turns the
# file into constant tables, which schema_builder.cpp turns into the schema
# when a document first asks for it (schema_plugin/ beside this file; in
# korvane's source tree the C++ sources are in parse/schema_plugin/).

# Where the generator of schema tables is, in the source tree and in an
# install alike.
set(_KORVANE_SCHEMA_PLUGIN_DIR "${CMAKE_CURRENT_LIST_DIR}/schema_plugin")
# Inside korvane's own build, plugins include from the source root as the
# libraries do, and the sources of schema plugins are those of
# parse/schema_plugin/; a host's plugins include what their targets give
# them, and the install keeps those sources beside the generator.
if(CMAKE_CURRENT_LIST_DIR STREQUAL "${PROJECT_SOURCE_DIR}/cmake")
  set(_KORVANE_PLUGIN_SOURCE_ROOT "${PROJECT_SOURCE_DIR}")
  set(_KORVANE_SCHEMA_PLUGIN_SOURCE_DIR "${PROJECT_SOURCE_DIR}/parse/schema_plugin")
else()
  set(_KORVANE_PLUGIN_SOURCE_ROOT "")
  set(_KORVANE_SCHEMA_PLUGIN_SOURCE_DIR "${_KORVANE_SCHEMA_PLUGIN_DIR}")
endif()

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
  target_link_libraries(${target} PRIVATE korvane::plugin ${ARG_LIBS})
  if(_KORVANE_PLUGIN_SOURCE_ROOT)
    target_include_directories(${target} PRIVATE "${_KORVANE_PLUGIN_SOURCE_ROOT}")
  endif()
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
  # korvane's own build checks its plugins harder than a host's.
  if(COMMAND korvane_link_no_undefined)
    korvane_link_no_undefined(${target})
    korvane_set_warnings(${target})
  endif()
endfunction()

# _korvane_schema_table_source(<EXPRESS file> <output C++ file> <function>):
# the custom command that generates the constant tables of the EXPRESS file
# into the output, returned by the function <function> of namespace
# korvane::schema_tables (schema_table.h, beside schema_builder.cpp).
function(_korvane_schema_table_source express_file output function)
  if(NOT EXISTS "${express_file}")
    message(FATAL_ERROR "EXPRESS schema ${express_file} not found")
  endif()
  if(NOT Python3_EXECUTABLE)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
  endif()
  file(GLOB generator_sources "${_KORVANE_SCHEMA_PLUGIN_DIR}/express_*.py")
  get_filename_component(output_dir "${output}" DIRECTORY)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
    COMMAND "${Python3_EXECUTABLE}" "${_KORVANE_SCHEMA_PLUGIN_DIR}/express_to_cpp.py"
            "${express_file}" "${output}" --function "${function}"
    DEPENDS "${express_file}" ${generator_sources}
    COMMENT "Generating the schema table of ${express_file}"
    VERBATIM)
endfunction()

# _korvane_schema_builder(): the static library korvane_schema_builder,
# made once: the builder that every schema plugin and generated table links
# (with the include folder of schema_table.h and schema_builder.h).
function(_korvane_schema_builder)
  if(TARGET korvane_schema_builder)
    return()
  endif()
  add_library(korvane_schema_builder STATIC
    "${_KORVANE_SCHEMA_PLUGIN_SOURCE_DIR}/schema_builder.cpp")
  target_include_directories(korvane_schema_builder PUBLIC "${_KORVANE_SCHEMA_PLUGIN_SOURCE_DIR}")
  target_link_libraries(korvane_schema_builder PUBLIC korvane::parse)
  set_target_properties(korvane_schema_builder PROPERTIES POSITION_INDEPENDENT_CODE ON)
  korvane_compile_for_plugins(korvane_schema_builder)
  if(COMMAND korvane_set_warnings)
    korvane_set_warnings(korvane_schema_builder)
  endif()
endfunction()

function(korvane_add_schema_plugin target)
  cmake_parse_arguments(ARG "" "EXPRESS;OUTPUT_DIRECTORY" "" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "korvane_add_schema_plugin(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_EXPRESS)
    message(FATAL_ERROR "korvane_add_schema_plugin(${target}) needs EXPRESS")
  endif()
  get_filename_component(express_file "${ARG_EXPRESS}" ABSOLUTE)
  if(NOT EXISTS "${express_file}")
    message(FATAL_ERROR "korvane_add_schema_plugin(${target}): ${express_file} not found")
  endif()
  # The plugin's file name comes from the schema name, so the name is read
  # here, and read again when the file changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${express_file}")
  file(STRINGS "${express_file}" declarations
       REGEX "^[ \t]*[Ss][Cc][Hh][Ee][Mm][Aa][ \t]+[A-Za-z][A-Za-z0-9_]*[ \t]*;")
  if(NOT declarations)
    message(FATAL_ERROR
      "korvane_add_schema_plugin(${target}): no SCHEMA declaration in ${express_file}")
  endif()
  list(GET declarations 0 declaration)
  string(REGEX REPLACE "^[ \t]*[A-Za-z]+[ \t]+([A-Za-z0-9_]+).*$" "\\1" schema "${declaration}")
  string(TOLOWER "${schema}" name)

  string(MAKE_C_IDENTIFIER "${target}_table" function)
  set(table "${CMAKE_CURRENT_BINARY_DIR}/${target}_generated/schema_table.cpp")
  _korvane_schema_table_source("${express_file}" "${table}" "${function}")
  _korvane_schema_builder()
  set(output_directory "")
  if(ARG_OUTPUT_DIRECTORY)
    set(output_directory OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
  endif()
  korvane_add_plugin(${target}
    KIND parse_schema_ NAME ${name}
    SOURCES "${_KORVANE_SCHEMA_PLUGIN_SOURCE_DIR}/schema_plugin.cpp" "${table}"
    LIBS korvane::parse korvane_schema_builder
    ${output_directory})
  target_compile_definitions(${target} PRIVATE
    SCHEMA_NAME="${schema}" TABLE_FUNCTION=${function})
endfunction()
