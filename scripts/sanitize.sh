#!/usr/bin/env bash
# Builds and tests a sanitizer tree (clang, but for the AVX2 tree).
#   sanitize.sh asan [configure|build|test|all] [more ctest arguments]
#     build-asan/: AddressSanitizer + UndefinedBehaviorSanitizer, every test
#     and the benchmarks (CTest runs their short passes); the same tree holds
#     the libFuzzer targets (scripts/fuzz.sh), since its libraries are already
#     instrumented for both.
#   sanitize.sh tsan [configure|build|test|all]
#     build-tsan/: ThreadSanitizer, only the tests of the threaded modules
#     (label "threaded", target kavro_threaded_tests).
#   sanitize.sh avx2 [configure|build|test|all]
#     build-avx2/: g++ with AddressSanitizer + UndefinedBehaviorSanitizer and
#     -mavx2, only the drawing layer's tests (platform/gdi, platform/gdiplus):
#     the rasteriser's AVX2 rows, which the other trees never take, run there
#     directly. Skipped, saying so, on a processor without AVX2.
# Any sanitizer report, also one from a program a test starts, fails the run:
# reports go to files that are listed at the end.
# KAVRO_ASAN_BUILD_DIR / KAVRO_TSAN_BUILD_DIR / KAVRO_AVX2_BUILD_DIR move the
# trees, KAVRO_JOBS sets the parallelism.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:?usage: sanitize.sh asan|tsan|avx2 [configure|build|test|all]}"
step="${2:-all}"
shift $(( $# < 2 ? $# : 2 ))
jobs="${KAVRO_JOBS:-$(nproc)}"
supp="$root/scripts/sanitizers"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
compilers=(CC=clang CXX=clang++)
# -O1 and line tables only: the instrumented code stays quick to build and to
# run, and every report still names file and line.
optimise="-O1 -gline-tables-only -DNDEBUG"
test_dirs=("")

case "$kind" in
  asan)
    build="${KAVRO_ASAN_BUILD_DIR:-$root/build-asan}"
    flags=(-DKAVRO_SANITIZE=address,undefined -DKAVRO_LIBFUZZER=ON -DKAVRO_BENCH=ON)
    targets=(all)
    ctest_filter=(-E '^fuzz_.*_replay$')
    ;;
  tsan)
    build="${KAVRO_TSAN_BUILD_DIR:-$root/build-tsan}"
    flags=(-DKAVRO_SANITIZE=thread -DKAVRO_BENCH=OFF)
    targets=(kavro_threaded_tests)
    # Tests that start a child from a threaded test process stay out, as the
    # meeting road tests do: clang 14's runtime fails its own checks in such a
    # child ("CHECK failed: tsan_rtl.cpp:234 ((!thr->slot)) != (0)" in its
    # ForkAfter hook, reached from clone, before the child's program starts:
    # QProcess's clone-based start: the meeting server, and the capture
    # program's copies, mail program, stand-in product, test web site and proxy
    # script session's meeting server its tests start; and a peer copy of the
    # test program that starts threads after the fork). Their code runs under
    # ASan and g++. So does the real host-name look-up, which Qt runs on
    # threads of its own inside the uninstrumented Qt libraries: every
    # hand-over there looks like a race; and so do the archive's downloads,
    # whose HTTP Qt's network access runs on a thread of its own likewise.
    # A child started by posix_spawn (every helper run: the movie player, the
    # proxy script evaluator) the runtime follows, so those tests stay in, the
    # helper programs instrumented as well.
    ctest_filter=(-L '^threaded$' -E '^fuzz_.*_replay$|^CrossProcess\.|^ServerDialogs\.The(Join|Search)Dialog|^TlsSession\.(HostAndList|ARefusedCertificate|APersonWhoTrusts|AServerThatRequiresAClientCertificate|AMeetingTheHostEnds)|^ProxyScript\.ASessionReaches|^ParticipantInformation\.TheRealLookUp|^ArchiveDownload\.|^HandOff\.|^TeamSpotLink\.TheStandInProduct|^SiteTest\.|^MailTest\.|^SendInvitation\.')
    ;;
  avx2)
    if ! grep -qw avx2 /proc/cpuinfo; then
      echo "!! this processor has no AVX2: the rasteriser's AVX2 rows are not run under the sanitizers here"
      exit 0
    fi
    build="${KAVRO_AVX2_BUILD_DIR:-$root/build-avx2}"
    # g++ chooses the AVX2 rows in the programs' own tree; clang never compiles them.
    compilers=(CC=gcc CXX=g++)
    optimise="-O1 -g1 -DNDEBUG"
    flags=(-DKAVRO_SANITIZE=address,undefined -DKAVRO_BENCH=OFF -DCMAKE_C_FLAGS=-mavx2 -DCMAKE_CXX_FLAGS=-mavx2)
    targets=(kavro_gdi_tests kavro_gdiplus_tests)
    test_dirs=(platform/gdi platform/gdiplus)
    # The fuzz targets' replays run in the ASan tree; only the tests are built here.
    ctest_filter=(-E '^fuzz_.*_replay$')
    ;;
  *) echo "unknown sanitizer tree: $kind" >&2; exit 2 ;;
esac

configure() {
  if [ -f "$build/build.ninja" ]; then return; fi
  env "${compilers[@]}" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$optimise" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$optimise" \
    "${flags[@]}"
}

build_tree() {
  configure
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
}

run_tests() {
  local reports="$build/sanitizer-reports"
  local symbolizer
  symbolizer="$(command -v llvm-symbolizer || ls /usr/lib/llvm-*/bin/llvm-symbolizer 2>/dev/null | tail -n 1 || true)"
  local common="log_path=$reports/$kind"
  [ -n "$symbolizer" ] && common="$common:external_symbolizer_path=$symbolizer"
  # Open to every user: tests drop to other users in child processes.
  rm -rf "$reports"; mkdir -p "$reports"; chmod 1777 "$reports"
  # intercept_tls_get_addr=0: clang 14's runtime takes a dlopen'd module's thread-local
  # block that malloc placed 16 bytes into a page (1 in 128 of libjpeg's, the JPEG plugin's
  # library) for glibc 2.19's block with a header, reads the allocator's own chunk header as
  # its start and size, and the leak checker's thread then crashes scanning that range. The
  # blocks stay roots of the leak check without it: the runtime counts what the dynamic
  # loader allocates as reachable.
  export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0:$common"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp:$common"
  # Some tests fork a threaded process and start threads in the child, which
  # the runtime follows only when told not to give up on it.
  export TSAN_OPTIONS="suppressions=$supp/tsan.supp:second_deadlock_stack=1:die_after_fork=0:$common"
  local status=0
  for dir in "${test_dirs[@]}"; do
    ctest --test-dir "$build/$dir" --output-on-failure -j "$jobs" --timeout 600 "${ctest_filter[@]}" "$@" || status=1
  done
  shopt -s nullglob
  local found=("$reports"/*)
  if [ ${#found[@]} -ne 0 ]; then
    echo "!! $kind: ${#found[@]} sanitizer report(s):"
    for f in "${found[@]}"; do echo "---- $f"; cat "$f"; done
    status=1
  fi
  return $status
}

case "$step" in
  configure) configure ;;
  build) build_tree ;;
  test) run_tests "$@" ;;
  all) build_tree; run_tests "$@" ;;
  *) echo "unknown step: $step" >&2; exit 2 ;;
esac
