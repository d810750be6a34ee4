#!/usr/bin/env bash
# Builds libpng and libtiff from Debian's source packages with the fuzzer's
# coverage instrumentation and AddressSanitizer, as static position-independent
# libraries, so the image-reader fuzzer sees inside the decoders. Installs
# them under ${FUZZ_LIBS_DIR:-$HOME/.cache/vantrel-fuzz-libs}/prefix and prints
# that prefix; scripts/fuzz.sh builds against it. Built once per pair of
# source versions; later runs reuse the build.
#
# apt-get source needs deb-src entries: when there are none, this adds them
# for Debian's own archive (the suites the machine already uses). The newest
# version the index lists is not always served; older ones are tried in turn.
# libtiff is built with zlib alone (the readers' TIFFs are uncompressed,
# PackBits, LZW or Deflate); its other codecs are off.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh clang libclang-rt-14-dev dpkg-dev zlib1g-dev
root=${FUZZ_LIBS_DIR:-$HOME/.cache/vantrel-fuzz-libs}
prefix=$root/prefix
mkdir -p "$root"

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "fuzz_libs: adding deb-src entries for Debian's archive" >&2
  sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' |
    $SUDO tee /etc/apt/sources.list.d/vantrel-deb-src.sources >/dev/null
  $SUDO apt-get update -qq
fi

# Unpacks the newest version of a source package that the archive serves
# into $root/src/<package>; prints the folder.
fetch() {
  local package=$1 version dir
  for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV | uniq); do
    dir=$root/src/$package-$version
    if [ -d "$dir" ]; then echo "$dir"; return; fi
    rm -rf "$root/dl" && mkdir -p "$root/dl"
    if (cd "$root/dl" && apt-get source -qq "$package=$version" >/dev/null 2>&1); then
      mkdir -p "$root/src"
      mv "$(find "$root/dl" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$dir"
      echo "$dir"
      return
    fi
    echo "fuzz_libs: $package $version is not served, trying an older version" >&2
  done
  echo "fuzz_libs: no version of $package could be fetched" >&2
  return 1
}

png_src=$(fetch libpng1.6)
tiff_src=$(fetch tiff)
stamp="$prefix/.built-$(basename "$png_src")-$(basename "$tiff_src")"
if [ ! -f "$stamp" ]; then
  rm -rf "$prefix"
  flags="-O1 -g -fPIC -fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer"
  export CC=clang CFLAGS="$flags" LDFLAGS="-fsanitize=address"
  unset CXX
  echo "fuzz_libs: building $(basename "$png_src")" >&2
  (cd "$png_src" && ./configure -q --prefix="$prefix" --disable-shared --enable-static --with-pic >/dev/null &&
    make -s -j"$(nproc)" >/dev/null && make -s install >/dev/null 2>&1)
  # Debian's tiff source has no generated configure; its CMake build is used.
  echo "fuzz_libs: building $(basename "$tiff_src")" >&2
  cmake -S "$tiff_src" -B "$tiff_src/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -Dcxx=OFF -Djpeg=OFF -Dold-jpeg=OFF -Djbig=OFF -Dlzma=OFF -Dzstd=OFF \
    -Dwebp=OFF -Dlerc=OFF -Dlibdeflate=OFF -Dpixarlog=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
    -Dtiff-docs=OFF >/dev/null
  cmake --build "$tiff_src/build-fuzz" -j"$(nproc)" >/dev/null
  cmake --install "$tiff_src/build-fuzz" >/dev/null
  touch "$stamp"
fi
echo "$prefix"
