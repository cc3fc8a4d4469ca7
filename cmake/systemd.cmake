# The systemd units of dist/systemd/: tarncx@.service runs one node,
# tarncx@.timer and tarncx@.path start it; /etc/default/tarnwicket holds the
# runs' settings; sysusers.d/tarnwicket.conf makes the units' account, and
# the example drop-ins go with the documents. Beside them, the system's own
# places for the programs: the logrotate file of the nodes' TARNWIK.ERR
# (dist/logrotate/) and the bash completions (dist/bash-completion/).
#
# tarncx@.service names the installed tarncx, so it is made at install time
# for the prefix of that install (the package's /usr, or --prefix DIR), and
# once at configure time for the build tree, where the tests verify it and
# run its ExecStart line.
set(TARNWIK_SYSTEMD_SOURCE ${PROJECT_SOURCE_DIR}/dist/systemd)
set(TARNWIK_UNIT_BINDIR ${CMAKE_BINARY_DIR})
set(TARNWIK_UNIT_SYSCONFDIR ${CMAKE_BINARY_DIR}/systemd/etc)
configure_file(${TARNWIK_SYSTEMD_SOURCE}/tarncx@.service.in ${CMAKE_BINARY_DIR}/systemd/tarncx@.service
               @ONLY)
foreach(unit tarncx@.timer tarncx@.path)
  configure_file(${TARNWIK_SYSTEMD_SOURCE}/${unit} ${CMAKE_BINARY_DIR}/systemd/${unit} COPYONLY)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${TARNWIK_SYSTEMD_SOURCE}/tarncx@.service.in)

# Installation. The package installs below a staging directory of CPack's
# whose prefix stands for CPACK_PACKAGING_INSTALL_PREFIX; the unit names the
# program where the package puts it. The settings file goes to /etc/default
# for a /usr prefix, else below the prefix.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(stage \"\")
  if(prefix MATCHES \"^(.*/_CPack_Packages/[^/]+/[^/]+/[^/]+)(/.*)$\")
    set(stage \"\${CMAKE_MATCH_1}\")
    set(prefix \"\${CMAKE_MATCH_2}\")
  endif()
  if(prefix STREQUAL \"/usr\")
    set(sysconf \"/etc\")
  else()
    set(sysconf \"\${prefix}/etc\")
  endif()
  set(TARNWIK_UNIT_BINDIR \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
  set(TARNWIK_UNIT_SYSCONFDIR \"\${sysconf}\")
  # One generated unit per install destination, so that installs made at
  # the same time from one build tree (a package and a prefix) never write
  # the same file.
  string(MD5 destination \"\${stage}\${prefix}\")
  set(unit \"${CMAKE_BINARY_DIR}/systemd/install/\${destination}/tarncx@.service\")
  configure_file(\"${TARNWIK_SYSTEMD_SOURCE}/tarncx@.service.in\" \"\${unit}\" @ONLY)
  file(INSTALL DESTINATION \"\${stage}\${prefix}/lib/systemd/system\" TYPE FILE FILES
       \"\${unit}\"
       \"${TARNWIK_SYSTEMD_SOURCE}/tarncx@.timer\"
       \"${TARNWIK_SYSTEMD_SOURCE}/tarncx@.path\")
  file(INSTALL DESTINATION \"\${stage}\${sysconf}/default\" TYPE FILE
       RENAME tarnwicket FILES \"${TARNWIK_SYSTEMD_SOURCE}/tarnwicket.default\")
  file(INSTALL DESTINATION \"\${stage}\${sysconf}/logrotate.d\" TYPE FILE
       FILES \"${PROJECT_SOURCE_DIR}/dist/logrotate/tarnwicket\")
")
install(FILES ${TARNWIK_SYSTEMD_SOURCE}/tarnwicket.sysusers DESTINATION lib/sysusers.d
        RENAME tarnwicket.conf)
install(FILES ${TARNWIK_SYSTEMD_SOURCE}/examples/board-under-home.conf
              ${TARNWIK_SYSTEMD_SOURCE}/examples/shared-board.conf
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/dist/bash-completion/tarncfg
              ${PROJECT_SOURCE_DIR}/dist/bash-completion/tarncx
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
