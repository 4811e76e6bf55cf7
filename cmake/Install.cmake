include(CMakePackageConfigHelpers)

install(TARGETS zorgraphics_util
  EXPORT ZorGraphicsUtilTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Beside the library, where the library looks for it; pdfTeX does not run without it.
install(TARGETS zor_name_guard LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The fork server's hook, found by the library beside itself.
install(TARGETS zor_fork_hook
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/zorgraphics_util)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zortex ${PROJECT_SOURCE_DIR}/include/zorlatex
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT ZorGraphicsUtilTargets
  NAMESPACE ZorGraphicsUtil::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZorGraphicsUtil)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZorGraphicsUtilConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ZorGraphicsUtilConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZorGraphicsUtil)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZorGraphicsUtilConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZorGraphicsUtilConfig.cmake
  ${CMAKE_BINARY_DIR}/ZorGraphicsUtilConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZorGraphicsUtil)

# The .pc file locates the prefix from its own place, so the package stays usable when installed
# with `cmake --install --prefix` elsewhere than the configured prefix.
file(RELATIVE_PATH ZOR_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zorgraphics_util.pc.in
  ${CMAKE_BINARY_DIR}/zorgraphics_util.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zorgraphics_util.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
