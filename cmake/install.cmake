# What `cmake --install` puts under the prefix: the engine's header, the static
# and shared library, the pkg-config module `tessel`, the CMake package `Tessel`
# (targets Tessel::engine, the shared library, and Tessel::engine_static), the
# programs this configuration builds with their man pages, and the documents.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(FILES ${PROJECT_SOURCE_DIR}/engine/include/tessel/engine.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessel)
install(TARGETS tessel_engine tessel_engine_shared EXPORT TesselTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The libraries' own needs, as both package formats name them: imported
# targets become packages to look for, anything else a plain library.
set(pc_requires "")
set(pc_libs "")
set(config_dependencies "")
foreach(link ${TESSEL_ENGINE_LINK})
  if(link STREQUAL "Threads::Threads")
    string(APPEND pc_libs " -pthread")
    string(APPEND config_dependencies "find_dependency(Threads)\n")
  elseif(link MATCHES "^([A-Za-z0-9_]+)::")
    string(TOLOWER ${CMAKE_MATCH_1} package)
    string(APPEND pc_requires " ${package}")
    # Only the static library links it itself; a user of the shared one needs
    # no copy of the package's development files.
    string(APPEND config_dependencies "find_package(${CMAKE_MATCH_1} QUIET)\n")
  elseif(NOT link MATCHES "^\\$<")
    string(APPEND pc_libs " -l${link}")
  endif()
endforeach()
set(TESSEL_PC_REQUIRES_PRIVATE "${pc_requires}")
set(TESSEL_PC_LIBS_PRIVATE "${pc_libs}")
set(TESSEL_CONFIG_DEPENDENCIES "${config_dependencies}")

# The module file finds the prefix from where it lies, so an install moved or
# made with `cmake --install --prefix` still points at itself.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(TESSEL_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH up /root/${pc_dir} /root)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(TESSEL_PC_PREFIX "\${pcfiledir}/${up}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tessel.pc.in ${PROJECT_BINARY_DIR}/tessel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tessel.pc DESTINATION ${pc_dir})

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Tessel)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TesselConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TesselConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TesselConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TesselConfig.cmake ${PROJECT_BINARY_DIR}/TesselConfigVersion.cmake
  DESTINATION ${config_dir})
install(EXPORT TesselTargets NAMESPACE Tessel:: DESTINATION ${config_dir})

# The programs; the launchers find their stand-in libraries beside the engine's.
set(tessel_programs tesselplay tesseldemo songmerge wav2qsx qsxed qsxtest
  dxf2mesh meshdump meshshade linepack)
foreach(program ${tessel_programs})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(EXISTS ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
      install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endif()
endforeach()
foreach(standin QsxEdit QsxTest)
  if(TARGET ${standin})
    install(TARGETS ${standin} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tessel)
  endif()
endforeach()
file(RELATIVE_PATH standin_dir /root/${CMAKE_INSTALL_BINDIR} /root/${CMAKE_INSTALL_LIBDIR}/tessel)
foreach(launcher qsxed qsxtest)
  if(TARGET ${launcher})
    set_target_properties(${launcher} PROPERTIES INSTALL_RPATH "$ORIGIN/${standin_dir}")
  endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
  ${PROJECT_SOURCE_DIR}/docs/embedding.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  FILES_MATCHING PATTERN "*.cpp")
