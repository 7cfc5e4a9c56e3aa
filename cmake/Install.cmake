# `cmake --install <build dir>` puts the core libraries, their headers and a
# CMake package in place, so another program builds against them with
#   find_package(Preflight 0.1 REQUIRED)
#   target_link_libraries(app PRIVATE Preflight::launch Preflight::sim)
# (examples/embed/ is such a program). The libraries are installed as
# Preflight::<folder>; headers go to include/preflight/ and are included by
# the same paths as in the tree ("launch/LaunchEntry.h"). The program and its
# loadable modules are installed by apps/preflight/. `--component Development`
# installs only the libraries, the headers and the package.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(PF_INSTALL_INCLUDE ${CMAKE_INSTALL_INCLUDEDIR}/preflight)
set(PF_INSTALL_PACKAGE ${CMAKE_INSTALL_LIBDIR}/cmake/Preflight)

# Library and the folder of src/ whose headers it carries, from the bottom up.
set(PF_INSTALLED platform:platform codec:codec engine:engine settings:settings util:util updater:updater
  scene:scene launch:launch posix:platform/posix sim:platform/sim)
set(PF_INSTALLED_TARGETS)
foreach(entry ${PF_INSTALLED})
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 name)
  list(GET parts 1 dir)
  set(target pf_${name})
  list(APPEND PF_INSTALLED_TARGETS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${PF_INSTALL_INCLUDE}>)
  # A program linking sanitized libraries needs the sanitizers' runtime too.
  if(PREFLIGHT_SANITIZE)
    target_link_options(${target} INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
  endif()
  set(excluded)
  if(dir STREQUAL "platform")
    set(excluded PATTERN sim EXCLUDE PATTERN desktop EXCLUDE PATTERN posix EXCLUDE)
  endif()
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/${dir}/ DESTINATION ${PF_INSTALL_INCLUDE}/${dir}
    COMPONENT Development FILES_MATCHING PATTERN "*.h" ${excluded})
endforeach()

install(TARGETS ${PF_INSTALLED_TARGETS} EXPORT PreflightTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(EXPORT PreflightTargets NAMESPACE Preflight:: DESTINATION ${PF_INSTALL_PACKAGE}
  COMPONENT Development)

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/PreflightConfig.cmake.in
  ${CMAKE_BINARY_DIR}/PreflightConfig.cmake INSTALL_DESTINATION ${PF_INSTALL_PACKAGE})
# 0.x: a program asks for the minor version it was written against.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/PreflightConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/PreflightConfig.cmake ${CMAKE_BINARY_DIR}/PreflightConfigVersion.cmake
  DESTINATION ${PF_INSTALL_PACKAGE} COMPONENT Development)
