# What `cmake --install` puts under its prefix. Every path inside the tree is relative, so that the
# tree works wherever it is moved: the library finds the crypto service and vtx-modules/ beside
# itself, and vtxsdk.pc and the CMake package find the rest from where they lie.

include(CMakePackageConfigHelpers)

set(VTX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/vtxsdk)
set(VTX_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS vtxsdk EXPORT vtxsdkTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS pkv2 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
get_property(modules GLOBAL PROPERTY VTX_MODULES)
install(TARGETS ${modules} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vtx-modules)
# Builds all that is installed, and nothing else.
add_custom_target(shipped)
add_dependencies(shipped vtxsdk pkv2 ${modules})
install(DIRECTORY include/vtx TYPE INCLUDE FILES_MATCHING PATTERN "*.h")

install(EXPORT vtxsdkTargets NAMESPACE vtxsdk:: DESTINATION ${VTX_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/package/vtxsdkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/vtxsdkConfig.cmake
  INSTALL_DESTINATION ${VTX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/vtxsdkConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/vtxsdkConfig.cmake
  ${PROJECT_BINARY_DIR}/package/vtxsdkConfigVersion.cmake
  DESTINATION ${VTX_INSTALL_CMAKEDIR})

# pkg-config's ${pcfiledir} is the folder of the .pc file wherever it lies.
file(RELATIVE_PATH VTX_PC_PREFIX /prefix/${VTX_INSTALL_PKGCONFIGDIR} /prefix)
set(VTX_PC_PREFIX "\${pcfiledir}/${VTX_PC_PREFIX}")
string(REGEX REPLACE "/$" "" VTX_PC_PREFIX "${VTX_PC_PREFIX}")
configure_file(cmake/package/vtxsdk.pc.in ${PROJECT_BINARY_DIR}/package/vtxsdk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/vtxsdk.pc DESTINATION ${VTX_INSTALL_PKGCONFIGDIR})
