# The kinds of target that the library is made of.

# All of the library's object files and what they need. libvtxsdk.so is linked from this, and so
# are the tests, which thereby reach hidden code too.
add_library(vtx_objects INTERFACE)

# vtx_add_folder(<name> SOURCES <file>... [LIBRARIES <target>...])
# One folder of the library, as the object library vtx_<name>.
function(vtx_add_folder name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  add_library(vtx_${name} OBJECT ${arg_SOURCES})
  target_link_libraries(vtx_${name} PRIVATE vtx_product_settings ${arg_LIBRARIES})
  target_sources(vtx_objects INTERFACE $<TARGET_OBJECTS:vtx_${name}>)
  target_link_libraries(vtx_objects INTERFACE ${arg_LIBRARIES})
endfunction()

# The link settings of every shared object that ships.
function(vtx_finish_library target)
  target_link_libraries(${target} PRIVATE vtx_product_settings)
  target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now
    $<${VTX_WHOLE_PROGRAM}:-flto=auto>)
  # Clang leaves its sanitizer run time to the executable.
  if(NOT (VTX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE LINKER:-z,defs)
  endif()
endfunction()

# vtx_add_module(<name> <file>...)
# A module that the library loads by name: lib/vtx-modules/lib<name>.so.
function(vtx_add_module name)
  add_library(${name} MODULE ${ARGN})
  vtx_finish_library(${name})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${VTX_MODULE_DIRECTORY})
  # libFuzzer resets the coverage counters of every object that ever loaded before each input, so
  # a module that the library unloads must stay mapped.
  if(VTX_FUZZ)
    target_link_options(${name} PRIVATE LINKER:-z,nodelete)
  endif()
  add_dependencies(vtx_objects ${name})
  set_property(GLOBAL APPEND PROPERTY VTX_MODULES ${name})
endfunction()
