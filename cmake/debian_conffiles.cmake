# CPack pre-build script: writes the Debian conffiles list, one absolute name
# per line, of every file staged below etc/ (the package's /etc).
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
     "${CPACK_TEMPORARY_DIRECTORY}/etc/*")
list(SORT staged)
set(conffiles "")
foreach(file ${staged})
  string(APPEND conffiles "/${file}\n")
endforeach()
file(WRITE "${CPACK_TARNWIK_CONFFILES}" "${conffiles}")
message(STATUS "conffiles: ${staged}")
