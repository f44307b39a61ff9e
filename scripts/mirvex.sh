#!/usr/bin/env bash
# Set-up, build and run for a fresh Debian 12 machine.
#   scripts/mirvex.sh run [document]   install what is missing, build, start
#                                      the reader with the documents
#   scripts/mirvex.sh test             install what is missing, build with
#                                      sanitizers, run every test
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${MIRVEX_JOBS:-$(nproc 2>/dev/null || echo 2)}"

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev lld
  qtbase5-dev libqt5svg5-dev libqt5x11extras5-dev qttools5-dev-tools qttranslations5-l10n qt5-image-formats-plugins
  libmupdf-dev mupdf-tools libfreetype-dev libharfbuzz-dev libjpeg-dev libopenjp2-7-dev
  libjbig2dec0-dev libgumbo-dev libmujs-dev zlib1g-dev libdeflate-dev
  libpugixml-dev libssl-dev libfontconfig-dev openssl zxing-cpp-tools qpdf poppler-utils
  fonts-noto-cjk fonts-arphic-ukai fonts-arphic-uming fonts-liberation xvfb xauth
  poppler-utils
  poppler-data
  xserver-xephyr
  dbus
  libcups2-dev cups printer-driver-cups-pdf
  qtkeychain-qt5-dev libsecret-1-0 gnome-keyring
  libqrencode-dev
  python3-fonttools fonts-dejavu-core
  libglib2.0-dev libx11-dev
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The printing tests print to a real CUPS queue "PDF" (cups-pdf) when there
# is one.  Installing CUPS starts no scheduler and adds no queue, so as root
# the tests get both for their run; what is started here is stopped here.
CUPSD_PID=""
PDF_QUEUE_ADDED=""
scheduler_running() {
  lpstat -r 2>/dev/null | grep -q "scheduler is running"
}

start_print_queue() {
  [ "$(id -u)" -eq 0 ] || return 0
  command -v cupsd >/dev/null 2>&1 || return 0
  [ -f /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd ] || return 0
  if ! scheduler_running; then
    cupsd -f &
    CUPSD_PID=$!
    for _ in $(seq 1 100); do
      scheduler_running && break
      sleep 0.1
    done
  fi
  if ! lpstat -p PDF >/dev/null 2>&1; then
    lpadmin -p PDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd && PDF_QUEUE_ADDED=1
  fi
  lpadmin -d PDF || true
}

stop_print_queue() {
  if [ -n "$PDF_QUEUE_ADDED" ]; then
    lpadmin -x PDF || true
  fi
  if [ -n "$CUPSD_PID" ]; then
    kill "$CUPSD_PID" 2>/dev/null || true
    wait "$CUPSD_PID" 2>/dev/null || true
  fi
}

build() {
  local dir="$1"; shift
  # Paths below the checkout reach ccache relative to it, so that another
  # clone of the same sources (CI's) finds the objects already compiled.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$JOBS"
}

cmd="${1:-}"
[ $# -gt 0 ] && shift
case "$cmd" in
  run)
    install_missing
    build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRVEX_BUILD_TESTS=OFF
    exec "$ROOT/build/bin/mirvex" "$@"
    ;;
  test)
    install_missing
    # clang, line tables (all the sanitizers' reports need) and batched
    # library sources take a bit over a third of gcc's compile time here.
    build "$ROOT/build-test" -DCMAKE_BUILD_TYPE=Debug -DMIRVEX_SANITIZE=ON -DMIRVEX_BUILD_TESTS=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMIRVEX_UNITY=ON \
      -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only
    export QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$ROOT/tests/asan.supp"
    export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    : "${MIRVEX_SAMPLES:=$ROOT/../shared/samples}"
    export MIRVEX_SAMPLES
    cd "$ROOT/build-test"
    start_print_queue
    trap stop_print_queue EXIT
    ctest --output-on-failure -j "$JOBS"
    if [ -x "$ROOT/build-test/tests/fuzz/run-fuzzers.sh" ]; then
      "$ROOT/build-test/tests/fuzz/run-fuzzers.sh"
    fi
    if [ -x "$ROOT/build-test/tests/OVDocFix/fuzz/run-ofd-fuzzer.sh" ]; then
      "$ROOT/build-test/tests/OVDocFix/fuzz/run-ofd-fuzzer.sh"
    fi
    ;;
  *)
    echo "usage: $0 run [document] | test" >&2
    exit 2
    ;;
esac
