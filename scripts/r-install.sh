#!/usr/bin/env bash
# Builds what the R package lumbrith needs and installs it into an R library.
#
#   bash scripts/r-install.sh [LIBDIR]
#
# LIBDIR defaults to the user's R library (R_LIBS_USER, made when missing).
# The cores are built as position-independent static libraries in their own
# build folder (LUMBRITH_R_BUILD, default build-r; an existing build folder,
# such as the test build's, may be named instead; LUMBRITH_R_NO_BUILD=1 then
# takes its libraries as they are), then the package is copied
# into a staging folder where this script
#   - writes src/Makevars, which names the include root and the static
#     libraries (quorvel_core and the engine pieces it links) by absolute path;
#   - copies the engine library libLumbrith.so into inst/engine/, so that the
#     installed package carries its own engine: the package loads that copy by
#     its absolute path when it is loaded, and the estimation, which asks for
#     "libLumbrith.so" by name as the analysis program does, finds it loaded;
# and runs R CMD INSTALL on the staging folder.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMBRITH_R_BUILD:-$root/build-r}"
libdir="${1:-}"
if [ -z "$libdir" ]; then
  libdir="$(Rscript -e 'cat(path.expand(Sys.getenv("R_LIBS_USER")))')"
fi
mkdir -p "$libdir"
# Makevars names the libraries by absolute path: a relative build folder is
# taken from the current folder.
mkdir -p "$build"
build="$(cd "$build" && pwd)"

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DLUMBRITH_TESTS=OFF -DLUMBRITH_BENCH=OFF -DLUMBRITH_EXAMPLES=OFF "${launcher[@]}" >/dev/null
fi
if [ -z "${LUMBRITH_R_NO_BUILD:-}" ]; then
  cmake --build "$build" -j"$(nproc)" --target quorvel_core Lumbrith
fi

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
rsync -a --exclude '*.o' --exclude '*.so' "$root/r/lumbrith/" "$stage/lumbrith/" 2>/dev/null ||
  cp -r "$root/r/lumbrith" "$stage/lumbrith"
pkg="$stage/lumbrith"
rm -f "$pkg/src/"*.o "$pkg/src/"*.so
mkdir -p "$pkg/inst/engine"
cp "$build/bin/libLumbrith.so" "$pkg/inst/engine/"
chmod 644 "$pkg/inst/engine/libLumbrith.so"

lib="$build/lib"
qt_cflags="$(pkg-config --cflags Qt6Core)"
qt_libs="$(pkg-config --libs Qt6Core)"
cat >"$pkg/src/Makevars" <<MAKEVARS
CXX_STD = CXX20
PKG_CPPFLAGS = -I$root $qt_cflags
PKG_LIBS = $lib/libquorvel_core.a $lib/liblumbrith_shards.a $lib/liblumbrith_userfile.a \\
  $lib/liblumbrith_common_core.a $lib/liblumbrith_detection.a $lib/liblumbrith_packing.a \\
  $qt_libs -ldl -lpthread
MAKEVARS

# LUMBRITH_R_STAGE=DIR keeps the staged package (for R CMD build and check).
if [ -n "${LUMBRITH_R_STAGE:-}" ]; then
  rm -rf "$LUMBRITH_R_STAGE"
  cp -r "$pkg" "$LUMBRITH_R_STAGE"
fi

R CMD INSTALL --no-test-load -l "$libdir" "$pkg"
# Loaded once installed, so a fault in the engine's path shows here.
R_LIBS="$libdir${R_LIBS:+:$R_LIBS}" Rscript -e 'library(lumbrith); invisible(NULL)'
echo "lumbrith installed into $libdir"
