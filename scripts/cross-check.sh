#!/usr/bin/env bash
# cross-check.sh TARGET CROSS_BUILD NATIVE_BUILD [JOBS]: runs a cross build's
# programs on this machine through their emulator (TARGET arm64: qemu-aarch64;
# windows: wine) and compares what they write with what the native build
# writes: bench/golden.sh on both builds, then `diff -r` of the two outputs,
# which must be empty. For arm64 the test suite of the cross build runs too
# (ctest, under qemu-aarch64), but for the tests that need a PostgreSQL
# server, which ctest skips without TARNWIK_TEST_PG; for windows the build's
# own checks (tests/win32/), as the suite does not build there, a few runs of
# the programs on what only Windows has (Windows folders in PATH and TARNWIK,
# a board whose table is on a server, the names tarncfg writes and its
# refresh of Tarnwik.dat), and the end-to-end tests that can pass there,
# against the .exe (TARNWIK_WINE_E2E=0 leaves them out;
# TARNWIK_WINE_E2E_TESTS=REGEX chooses others).
#
# The tests and golden.sh start the build's programs by their paths. The
# kernel cannot run a foreign program by itself (no binfmt_misc registration
# is made or needed), so while the check runs each program P of the cross
# build is moved to P.emulated (arm64) or is P.exe (windows), and P is a
# small script that starts it under the emulator; the programs are put back
# when the check ends, however it ends.
set -euo pipefail
target=$1
cross=$(cd "$2" && pwd)
native=$(cd "$3" && pwd)
jobs=${4:-2}
top=$(cd "$(dirname "$0")/.." && pwd)
out="$cross/cross-check"

case "$target" in
  arm64) programs=(tarncx tarncfg make_demo_board make_bench_board make_message_file) ;;
  windows) programs=(tarncx tarncfg make_demo_board make_bench_board) ;;
  *) echo "cross-check.sh: unknown target \"$target\" (arm64, windows)" >&2; exit 2 ;;
esac

wrapped=()
native_wrapped=()
restore_native() {
  for p in "${native_wrapped[@]}"; do mv -f "$native/$p.native" "$native/$p"; done
  native_wrapped=()
}
restore() {
  for p in "${wrapped[@]}"; do
    rm -f "$cross/$p"
    if [[ $target == arm64 ]]; then mv "$cross/$p.emulated" "$cross/$p"; fi
  done
  restore_native
}
trap restore EXIT

for p in "${programs[@]}"; do
  if [[ $target == arm64 ]]; then
    [[ -e $cross/$p.emulated ]] || mv "$cross/$p" "$cross/$p.emulated"
    # -0 keeps the name the program was started by.
    printf '#!/bin/sh\nexec qemu-aarch64 -0 "$0" "$0.emulated" "$@"\n' > "$cross/$p"
  else
    # Under wine the host's / is drive Z:, and a drive map names Windows
    # directories, as a sysop's on Windows would: C=/srv/c is C=Z:/srv/c.
    # The wine settings are the wrapper's own: a test may hand the program
    # an environment of its own making.
    printf '#!/bin/sh\nTARNWIK_DRIVES=$(printf %%s "$TARNWIK_DRIVES" | sed "s|=/|=Z:/|g")\nexport TARNWIK_DRIVES WINEPREFIX=%s WINEDEBUG=-all\nexec wine "$0.exe" "$@"\n' \
      "$cross/wine-prefix" > "$cross/$p"
  fi
  chmod +x "$cross/$p"
  wrapped+=("$p")
done

if [[ $target == windows ]]; then
  # A private wine prefix, made once; its first start takes a while.
  export WINEPREFIX="$cross/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [[ -d $WINEPREFIX ]] || wineboot --init > /dev/null 2>&1
fi

rm -rf "$out"
mkdir -p "$out"
start=$SECONDS
"$top/bench/golden.sh" "$native" "$out/native"
"$top/bench/golden.sh" "$cross" "$out/$target"
if ! diff -r "$out/native" "$out/$target" > "$out/golden.diff"; then
  echo "cross-check: the $target build's outputs differ from the native build's:" >&2
  head -40 "$out/golden.diff" >&2
  exit 1
fi
echo "cross-check: golden outputs of the $target build are the native build's," \
     "byte for byte ($(find "$out/native" -type f | wc -l) files, $((SECONDS - start)) s)"

if [[ $target == windows ]]; then
  # The Windows build's own checks (tests/win32/win32_checks.cc), on a
  # terminal of their own (script), which wine makes the console whose cells
  # the console backend's check reads back.
  start=$SECONDS
  checks="$out/win32-checks"
  mkdir -p "$checks"
  script -qec "wine '$cross/win32_checks.exe' '$(winepath -w "$checks")' > '$out/win32-checks.txt' 2>&1" \
    /dev/null > /dev/null || true
  tr -d '\r' < "$out/win32-checks.txt"  # Windows ends its lines with CR LF
  tr -d '\r' < "$out/win32-checks.txt" | grep -q '^[0-9]* passed, 0 failed$' ||
    { echo "cross-check: the Windows build's own checks failed" >&2; exit 1; }
  echo "cross-check: the Windows build's own checks ran in $((SECONDS - start)) s"

  # Windows folders in the environment: a PATH folder (here the build's,
  # which holds tarncx.exe and Tarnwik.dat) is the Windows folder even when
  # its drive letter is a mapped DOS drive, and TARNWIK may name a Windows
  # folder on a drive the map leaves out, or a share (show exits 1: the board
  # is empty).
  board="$out/names-board"
  mkdir -p "$board/C/TARNWIK" "$board/Home"
  build_folder=$(winepath -w "$cross")
  drive=${build_folder:0:1}
  shown=$(cd "$board" && TARNWIK= TARNWIK_DRIVES="$drive=$(winepath -w "$board/C")" \
    WINEPATH="$build_folder" wine "$cross/tarncfg.exe" show 2>&1 | tr -d '\r' | sed -n 1p || true)
  [[ $shown == "home directory  $build_folder (found by the PATH search: $build_folder\\)" ]] ||
    { echo "cross-check: the PATH search did not take the Windows folder: $shown" >&2; exit 1; }
  home_folder=$(winepath -w "$board/Home")
  shown=$(cd "$board" && TARNWIK="$home_folder" TARNWIK_DRIVES="C=$(winepath -w "$board/C")" \
    wine "$cross/tarncfg.exe" show 2>&1 | tr -d '\r' | sed -n 1p || true)
  [[ $shown == "home directory  $home_folder (from TARNWIK: $home_folder\\)" ]] ||
    { echo "cross-check: TARNWIK did not take the Windows folder: $shown" >&2; exit 1; }
  # A share needs no server to be named: the home directory is its folder.
  shown=$(cd "$board" && TARNWIK='\\nas\bbs\TARNWIK' TARNWIK_DRIVES="C=$(winepath -w "$board/C")" \
    wine "$cross/tarncfg.exe" show 2>&1 | tr -d '\r' | sed -n 1p || true)
  [[ $shown == 'home directory  \\nas\bbs\TARNWIK (from TARNWIK: \\nas\bbs\TARNWIK\)' ]] ||
    { echo "cross-check: TARNWIK did not take the share: $shown" >&2; exit 1; }
  echo "cross-check: PATH and TARNWIK take Windows folders"

  # A board whose Tarnwik.database names a server: this build, which has no
  # PostgreSQL, neither falls back to CallerID.MDB nor reads the file, and
  # says so on the caller table.
  demo="$out/server-board"
  wine "$cross/tarncfg.exe" demo "$(winepath -w "$demo")" > /dev/null
  printf 'host=db dbname=bbs\n' > "$demo/TARNWIK/Tarnwik.database"
  status=0
  line=$(cd "$demo/PCB/GEN" && TARNWIK='C:\TARNWIK' TARNWIK_DRIVES="C=$(winepath -w "$demo")" \
    TARNWIK_SCREEN=none wine "$cross/tarncx.exe" 1 2>&1 | tr -d '\r') || status=$?
  [[ $status == 68 && $line == *"error 68 Device unavailable: the caller table on the database server; "*"this build has no PostgreSQL"* &&
     ! -e $demo/PCB/GEN/CallerID.MDB ]] ||
    { echo "cross-check: a board on a server was not refused on the caller table: $line" >&2; exit 1; }
  echo "cross-check: a board on a server is refused, CallerID.MDB left alone"

  # tarncfg writes every name the Windows way, and "init --refresh" keeps the
  # old Tarnwik.dat (a hard link, else a copy) and renames the new one over it.
  demo="$out/refresh-board"
  said=$( (wine "$cross/tarncfg.exe" demo "$(winepath -w "$demo")" &&
    printf 'x' >> "$demo/TARNWIK/Tarnwik.dat" &&
    cd "$demo/PCB/GEN" && TARNWIK='C:\TARNWIK' TARNWIK_DRIVES="C=$(winepath -w "$demo")" \
      wine "$cross/tarncfg.exe" init --refresh) 2>&1 | tr -d '\r' || true)
  names=$(grep -E '^(Demo board|  home|  node|  users|  caller|  run directory|copied|replaced)' <<< "$said")
  if grep -q / <<< "$names" || ! grep -q '^replaced ' <<< "$names" ||
     ! cmp -s "$demo/TARNWIK/Tarnwik.dat" "$cross/Tarnwik.dat" || [[ ! -e $demo/TARNWIK/Tarnwik.dat.old ]]; then
    echo "cross-check: tarncfg's names or its refresh are not Windows': $said" >&2; exit 1
  fi
  echo "cross-check: tarncfg writes Windows names, and replaces Tarnwik.dat keeping the old one"
fi

if [[ $target == windows && ${TARNWIK_WINE_E2E:-1} == 1 ]]; then
  # The end-to-end tests that need no server, run against the .exe: the
  # native build's tarncx and tarncfg give way, for this step, to wrappers
  # that start the Windows programs under wine (the native tools still make
  # the boards, and the native Tarnwik.dat is the Windows build's byte for
  # byte). Those that run: BenchBoard, BulletinReader, DemoBoard, ErrorEnd,
  # ProcessingBoard, UsageEndToEnd and four of RunEnding. Left out, each for
  # its reason:
  #   LogWriter.*: its writer is a native process appending with O_APPEND,
  #     and wine writes to an append-only handle at the size it read, so a
  #     native record racing the marker can be overwritten under wine (about
  #     one run in four). Windows appends to such a handle in one step, and
  #     two Windows appenders taking turns are checked by win32_checks
  #     (AppendsTogether).
  #   RunEnding.EveryEndingSays...: the expected lines name /tmp paths,
  #     which Windows writes Z:\tmp\...
  #   RunEnding.HelpAndVersion...: --version has the line of a build without
  #     PostgreSQL
  #   RunEnding.AMalformedDriveMap...: the wrapper's own rewriting of "=/" to
  #     "=Z:/" changes the malformed maps
  #   InputKinds.*: wine shows a FIFO or a socket as no file at all (the run
  #     is not held up, but its line says "missing"), and follows a POSIX
  #     link itself, as in Symlinks.*
  #   TarncfgDemo.*, DocExamples.*: run-demo.sh and the manual's examples are
  #     sh (Windows writes run-demo.bat)
  #   KilledRun.*, TerminalEndToEnd.*, DemoOnTerminal.*: POSIX signals, curses
  #     in tmux; BoardCheckAccounts.*, SharedBoard.*: POSIX accounts; the
  #     server, package and systemd tests: nothing of them is Windows'
  start=$SECONDS
  e2e_filter="${TARNWIK_WINE_E2E_TESTS:-^(BenchBoard|BulletinReader|DemoBoard|ErrorEnd|ProcessingBoard|UsageEndToEnd)\.|^RunEnding\.(Verbose|ScreenSettings|AHomeDirectory|AnErrorLogLine)}"
  for p in tarncx tarncfg; do
    mv "$native/$p" "$native/$p.native"
    printf '#!/bin/sh\nTARNWIK_DRIVES=$(printf %%s "$TARNWIK_DRIVES" | sed "s|=/|=Z:/|g")\nexport TARNWIK_DRIVES WINEPREFIX=%s WINEDEBUG=-all\nexec wine %s "$@"\n' \
      "$cross/wine-prefix" "$cross/$p.exe" > "$native/$p"
    chmod +x "$native/$p"
    native_wrapped+=("$p")
  done
  ctest --test-dir "$native" --output-on-failure -j "$jobs" -R "$e2e_filter"
  restore_native
  echo "cross-check: the end-to-end tests that can pass ran against the .exe in $((SECONDS - start)) s"
fi

if [[ $target == arm64 ]]; then
  start=$SECONDS
  # The unpacked package's programs, and the copy of tarncx that the shared
  # board's accounts run, are started by their own paths, which only a
  # binfmt_misc registration of the emulator would run (the wrapper above
  # stays behind in the build directory).
  ctest --test-dir "$cross" --output-on-failure -j "$jobs" \
    -E '^(PackageTest.InstalledProgramsRunTheDemoBoardAndShowItsBulletins|SharedBoard\..*)$'
  echo "cross-check: the arm64 test suite ran in $((SECONDS - start)) s"
fi
