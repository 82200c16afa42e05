#!/usr/bin/env bash
# Builds the MQTT client library for Windows, static, from Debian's own mosquitto source package
# (the version of the installed libmosquitto-dev, which the Linux build links), with TLS from
# Debian's own openssl source package (the version of the installed libssl-dev). Only the
# libraries: no broker, no clients, no C++ wrapper, no OpenSSL programs, tests or manuals.
# Installs into $QSCAN_WINDOWS_MOSQUITTO (see paths.sh), with a libmosquitto.pc that carries
# everything a static link needs; does nothing when that folder is complete.
# Usage: build-mosquitto.sh <x64|x86>     (run scripts/windows/setup.sh first)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/paths.sh" "${1:-}"
jobs=${QSCAN_WINDOWS_JOBS:-2}
prefix=$QSCAN_WINDOWS_MOSQUITTO
stamp="$prefix/.complete"

if [ -f "$stamp" ]; then
  echo "libmosquitto for $qscan_win_arch is ready: $prefix"
  exit 0
fi
[ -n "$qscan_mosquitto_version" ] || { echo "libmosquitto-dev is not installed" >&2; exit 1; }
[ -n "$qscan_openssl_version" ] || { echo "libssl-dev is not installed" >&2; exit 1; }

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if ! mkdir -p "$QSCAN_WINDOWS_CACHE" 2>/dev/null || [ ! -w "$QSCAN_WINDOWS_CACHE" ]; then
  "${sudo_cmd[@]}" mkdir -p "$QSCAN_WINDOWS_CACHE"
  "${sudo_cmd[@]}" chown "$(id -u):$(id -g)" "$QSCAN_WINDOWS_CACHE"
fi

# unpack <package> <version>: one unpacked source per Debian version, shared by both
# architectures (builds are out of tree); prints its folder. Two architectures building side by
# side take turns here.
unpack() {
  local package=$1 version=$2 upstream root dir
  upstream=${version#*:}; upstream=${upstream%-*}
  root="$QSCAN_WINDOWS_CACHE/src/$package-$version"
  dir="$root/$package-$upstream"
  mkdir -p "$QSCAN_WINDOWS_CACHE/src"
  (
    flock 9
    if [ ! -f "$root/.unpacked" ]; then
      rm -rf "$root"; mkdir -p "$root"
      echo "Fetching the $package $version source package" >&2
      (cd "$root" && apt-get source --download-only "$package=$version" >/dev/null \
        && dpkg-source --no-check -x ./*.dsc "$(basename "$dir")" >/dev/null \
        && rm -f ./*.tar.* ./*.dsc ./*.asc)
      [ -d "$dir" ] || { echo "Unpacking $package failed: $dir" >&2; exit 1; }
      touch "$root/.unpacked"
    fi
  ) 9>"$QSCAN_WINDOWS_CACHE/src/.$package.lock"
  echo "$dir"
}

ssl_src=$(unpack openssl "$qscan_openssl_version")
mosq_src=$(unpack mosquitto "$qscan_mosquitto_version")
[ -x "$ssl_src/Configure" ] || { echo "Unpacked source lacks Configure: $ssl_src" >&2; exit 1; }
[ -f "$mosq_src/lib/CMakeLists.txt" ] || { echo "Unpacked source lacks lib/: $mosq_src" >&2; exit 1; }

build="$QSCAN_WINDOWS_CACHE/build/$(basename "$prefix")"
rm -rf "$build" "$prefix"
mkdir -p "$build/openssl" "$build/mosquitto"
log="$build.log"
: >"$log"
started=$SECONDS

echo "Building OpenSSL $qscan_openssl_version for $qscan_win_arch (-j$jobs)"
(
  cd "$build/openssl"
  # Others share the machine: lowest priority throughout.
  CC=$qscan_win_cc AR=$qscan_win_triple-ar RANLIB=$qscan_win_triple-ranlib \
    RC=$qscan_win_triple-windres \
    nice -n 19 perl "$ssl_src/Configure" "${qscan_openssl_options[@]}" \
    --prefix="$prefix" --libdir=lib --openssldir="$prefix/ssl" &&
    nice -n 19 make -j"$jobs" build_libs &&
    nice -n 19 make install_dev
) >>"$log" 2>&1 || { tail -40 "$log" >&2; echo "OpenSSL build failed; log: $log" >&2; exit 1; }
echo "OpenSSL for $qscan_win_arch built in $((SECONDS - started)) s"

echo "Building libmosquitto $qscan_mosquitto_version for $qscan_win_arch (-j$jobs)"
# Only the static library's target: the shared one, built unconditionally by the source's lib/,
# would look for a pthreads import library at a fixed C:\ path.
{
  nice -n 19 cmake -S "$mosq_src" -B "$build/mosquitto" "${qscan_mosquitto_options[@]}" \
    -DOPENSSL_ROOT_DIR="$prefix" -DCMAKE_FIND_ROOT_PATH="/usr/$qscan_win_triple;$prefix" &&
  nice -n 19 cmake --build "$build/mosquitto" --parallel "$jobs" --target libmosquitto_static
} >>"$log" 2>&1 || { tail -40 "$log" >&2; echo "libmosquitto build failed; log: $log" >&2; exit 1; }

# Installed by hand, as the library's own name, so `-lmosquitto` links it as on Linux.
install -m 644 "$build/mosquitto/lib/libmosquitto_static.a" "$prefix/lib/libmosquitto.a"
install -m 644 "$mosq_src/include/mosquitto.h" "$mosq_src/include/mqtt_protocol.h" "$prefix/include/"
for f in LICENSE.txt epl-v20 edl-v10 NOTICE.md; do
  [ -f "$mosq_src/$f" ] && install -D -m 644 "$mosq_src/$f" "$prefix/share/licenses/mosquitto/$f"
done
install -D -m 644 "$ssl_src/LICENSE.txt" "$prefix/share/licenses/openssl/LICENSE.txt"
# A static-only install: the system libraries OpenSSL needs go straight into Libs, so a plain
# pkg_check_modules link is complete. LIBMOSQUITTO_STATIC keeps mosquitto.h from declaring its
# functions as imported from a DLL. No -lpthread: CMake would resolve it to winpthreads' import
# library, which clashes with the static copy the posix compilers link by themselves.
ssl_system_libs=$(sed -n 's/^Libs.private: *//p' "$prefix/lib/pkgconfig/libcrypto.pc" | xargs)
upstream=${qscan_mosquitto_version#*:}; upstream=${upstream%-*}
cat >"$prefix/lib/pkgconfig/libmosquitto.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: mosquitto
Description: mosquitto MQTT client library, static, for Windows ($qscan_win_arch)
Version: ${upstream%%+*}
Cflags: -I\${includedir} -DLIBMOSQUITTO_STATIC
Libs: -L\${libdir} -lmosquitto -lssl -lcrypto $ssl_system_libs
EOF
printf '%s\n' "$qscan_mosquitto_version" "$qscan_openssl_version" "$(qscan_win_compiler_id)" \
  "${qscan_openssl_options[@]}" "${qscan_mosquitto_options[@]}" >"$prefix/.build-options"
rm -rf "$build" "$log"
# Written last: an interrupted build never looks complete.
touch "$stamp"
echo "libmosquitto for $qscan_win_arch installed in $((SECONDS - started)) s: $prefix ($(du -sh "$prefix" | cut -f1))"
