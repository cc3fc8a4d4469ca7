# The Debian package: "cpack -G DEB" in a build directory (make package)
# packs what `cmake --install` puts under /usr, plus the Debian files of
# packaging/debian/: the machine-readable copyright, changelog.Debian.gz, the
# extended description. Binaries are stripped (no -dbgsym package). Every
# file the package installs below /etc (the unattended runs' defaults and
# units, when dist/systemd/ installs some) is listed as a conffile, so an
# upgrade keeps the sysop's changes.
set(TARNWIK_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)

install(FILES ${TARNWIK_DEBIAN_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${TARNWIK_DEBIAN_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME tarnwicket)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
  COMMAND gzip -9nc ${TARNWIK_DEBIAN_DIR}/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
  DEPENDS ${TARNWIK_DEBIAN_DIR}/changelog
  COMMENT "Compressing changelog.Debian")
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwicket)
set(CPACK_PACKAGE_VENDOR "Tarnwicket")
set(CPACK_PACKAGE_CONTACT "Tarnwicket maintainers <maintainers@tarnwicket.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Caller ID utility for multi-node PCBoard bulletin boards")
file(READ ${TARNWIK_DEBIAN_DIR}/description.txt CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_STRIP_FILES ON)
find_program(TARNWIK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARNWIK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # libpq5 through tarncfg, which links it; tarncx loads it only for a
  # server (store/pq_library.cc).
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libsqlite3-0, libpq5, libncursesw6")
endif()

# Files below /etc come with the unattended runs (dist/systemd/). The
# conffiles list is made from the staged files just before packing; without
# dist/systemd/ the package has nothing below /etc and no list (dpkg and
# lintian refuse an empty one).
if(EXISTS ${PROJECT_SOURCE_DIR}/dist/systemd)
  set(TARNWIK_CONFFILES ${CMAKE_BINARY_DIR}/debian/conffiles)
  file(WRITE ${TARNWIK_CONFFILES} "")
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_conffiles.cmake)
  set(CPACK_TARNWIK_CONFFILES ${TARNWIK_CONFFILES})
  # postinst makes the units' account (sysusers.d/tarnwicket.conf) at once.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${TARNWIK_CONFFILES} ${TARNWIK_DEBIAN_DIR}/postinst)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
endif()
include(CPack)
