# Language, warning and hardening settings of every target.

set(CMAKE_C_STANDARD 11)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(VTX_MODULE_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/vtx-modules)

if(VTX_SANITIZE)
  add_compile_options(-fsanitize=${VTX_SANITIZE} -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VTX_SANITIZE})
endif()

# For all of the project's own code, tests included.
add_library(vtx_settings INTERFACE)
target_include_directories(vtx_settings INTERFACE
  ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(vtx_settings INTERFACE _FILE_OFFSET_BITS=64)
target_compile_options(vtx_settings INTERFACE
  -Wall -Wextra -Wshadow -Wundef -Wvla -Wno-missing-field-initializers
  $<$<BOOL:${VTX_WERROR}>:-Werror>)
target_link_libraries(vtx_settings INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

# For the code that ships. -Wmissing-declarations catches a definition that has drifted from its
# C declaration and would otherwise become a C++ overload.
add_library(vtx_product_settings INTERFACE)
target_link_libraries(vtx_product_settings INTERFACE vtx_settings)
target_compile_options(vtx_product_settings INTERFACE
  -Wconversion -Wno-sign-conversion -Wimplicit-fallthrough -Wmissing-declarations
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>
  -fstack-protector-strong -fstack-clash-protection -fno-semantic-interposition
  $<$<CONFIG:Release,RelWithDebInfo>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)

# An optimised library is optimised across its files as one: the many small steps of a call (a
# cursor, a context look-up, a conversion) are worth inlining into each other. The object files
# keep their plain code too, so that the tests, which link them directly, need no such link.
set(VTX_WHOLE_PROGRAM 0)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT VTX_SANITIZE)
  set(VTX_WHOLE_PROGRAM $<CONFIG:Release,RelWithDebInfo>)
endif()
target_compile_options(vtx_product_settings INTERFACE
  $<${VTX_WHOLE_PROGRAM}:-flto=auto -ffat-lto-objects>)
