# Hostile input. The fuzz targets' entry functions (fuzz/*.cc) are part of the
# test program, which replays the kept corpora (tests/fuzz_corpus/<target>/)
# and every truncation of sample files through them. With TARNWIK_FUZZ (clang
# only, best with TARNWIK_SANITIZE) each target is also a libFuzzer program
# fuzz_<target>; `make fuzz` builds and runs them.
# TARNWIK_UNSIGNED_CHAR builds everything with -funsigned-char, so that the
# suite shows the program does not depend on the sign of char.
option(TARNWIK_FUZZ "Build the libFuzzer programs (needs clang)" OFF)
option(TARNWIK_UNSIGNED_CHAR "Build with -funsigned-char" OFF)

set(TARNWIK_FUZZ_TARGETS record_readers number_forms pcb_dat config_files dos_name_resolver)
set(TARNWIK_FUZZ_ENTRIES RecordReaders NumberForms PcbDat ConfigFiles DosNameResolver)

set(TARNWIK_FUZZ_SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_host.cc
                         ${PROJECT_SOURCE_DIR}/fuzz/fuzz_targets.cc)
foreach(target ${TARNWIK_FUZZ_TARGETS})
  list(APPEND TARNWIK_FUZZ_SOURCES ${PROJECT_SOURCE_DIR}/fuzz/${target}.cc)
endforeach()
target_sources(tarnwik_tests PRIVATE ${TARNWIK_FUZZ_SOURCES})
target_include_directories(tarnwik_tests PRIVATE ${PROJECT_SOURCE_DIR})

if(TARNWIK_UNSIGNED_CHAR)
  foreach(tool_source ${TARNWIK_TOOLS})
    get_filename_component(tool_name ${tool_source} NAME_WE)
    target_compile_options(${tool_name} PRIVATE -funsigned-char)
  endforeach()
  foreach(layer ${TARNWIK_LAYERS})
    target_compile_options(tarnwik_${layer} PRIVATE -funsigned-char)
  endforeach()
  foreach(program tarncx tarncfg tarnwik_tests)
    target_compile_options(${program} PRIVATE -funsigned-char)
  endforeach()
endif()

if(TARNWIK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TARNWIK_FUZZ needs clang (CXX=clang++)")
  endif()
  # Coverage for the fuzzer in the library; the programs link libFuzzer.
  foreach(layer ${TARNWIK_LAYERS})
    target_compile_options(tarnwik_${layer} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
  add_custom_target(fuzz_programs)
  foreach(target entry IN ZIP_LISTS TARNWIK_FUZZ_TARGETS TARNWIK_FUZZ_ENTRIES)
    add_executable(fuzz_${target} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/fuzz/libfuzzer_main.cc
                   ${PROJECT_SOURCE_DIR}/fuzz/${target}.cc ${PROJECT_SOURCE_DIR}/fuzz/fuzz_host.cc)
    target_include_directories(fuzz_${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(fuzz_${target} PRIVATE TARNWIK_FUZZ_ENTRY=${entry})
    target_compile_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${target} PRIVATE tarnwik)
    add_dependencies(fuzz_programs fuzz_${target})
  endforeach()
endif()
