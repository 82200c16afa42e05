# Sourced with an architecture (x64 or x86): sets the cross toolchain's names and exports the
# cache folders of the static Qt, GoogleTest and MQTT client library, QSCAN_WINDOWS_QT,
# QSCAN_WINDOWS_GTEST and QSCAN_WINDOWS_MOSQUITTO, which the toolchain files read. Each folder's name carries a hash of everything that makes
# its contents differ, so a changed option or compiler gets a fresh folder.
# Builds are not relocatable: the cache root must stay the same once filled.

qscan_win_arch=${1:-${QSCAN_WINDOWS_ARCH:-}}
case "$qscan_win_arch" in
  x64) qscan_win_triple=x86_64-w64-mingw32; qscan_win_pkg=x86-64; qscan_win_cflags="" ;;
  # x87 keeps float intermediates at higher precision in optimised code; exact arithmetic needs SSE.
  x86) qscan_win_triple=i686-w64-mingw32; qscan_win_pkg=i686; qscan_win_cflags="-msse2 -mfpmath=sse" ;;
  *) echo "usage: source paths.sh <x64|x86>" >&2; return 2 2>/dev/null || exit 2 ;;
esac
export QSCAN_WINDOWS_ARCH=$qscan_win_arch
export QSCAN_WINDOWS_CACHE=${QSCAN_WINDOWS_CACHE:-/var/cache/quillonscan-windows}
qscan_win_cc=$qscan_win_triple-gcc-posix
qscan_win_cxx=$qscan_win_triple-g++-posix

# Compiler and runtime headers: a new package version means new object code.
qscan_win_compiler_id() {
  printf '%s %s %s\n' "$("$qscan_win_cxx" -dumpfullversion 2>/dev/null)" \
    "$(dpkg-query -W -f='${Version}' "g++-mingw-w64-$qscan_win_pkg-posix" 2>/dev/null)" \
    "$(dpkg-query -W -f='${Version}' "mingw-w64-$qscan_win_pkg-dev" 2>/dev/null)"
}

# The Linux Qt is the host: its tools generate code for the Windows build, so versions must match.
qscan_qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null || true)
qscan_gtest_version=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || true)
# The MQTT client library and its TLS: the versions the Linux build links.
qscan_mosquitto_version=$(dpkg-query -W -f='${source:Version}' libmosquitto-dev 2>/dev/null || true)
qscan_openssl_version=$(dpkg-query -W -f='${source:Version}' libssl-dev 2>/dev/null || true)

# Configure options of the static Qt, minus the install prefix.
qscan_qt_options=(
  -release -static -static-runtime
  -xplatform win32-g++ -device-option "CROSS_COMPILE=$qscan_win_triple-"
  -qt-host-path /usr
  -opensource -confirm-license
  -nomake examples -nomake tests
  -no-opengl -no-dbus -no-icu
  -no-feature-network -no-feature-sql -no-feature-printsupport -no-feature-xml
  -no-feature-concurrent -no-feature-vulkan
  # Debian's source leaves out the tablet support's third-party headers.
  -no-feature-tabletevent
  # Only 1.1: without plain direct2d the DirectWrite font database is missing at link time.
  -no-feature-direct2d1_1
  -qt-zlib -qt-libpng -qt-freetype -qt-harfbuzz -qt-pcre -no-feature-system-doubleconversion
  # What neither the program nor its tests use, left out to shorten a cold machine's build
  # (each Qt is built twice, once per architecture). Nothing drawn depends on these: the
  # styles, fonts, text shaping, raster formats, item views and standard dialogs all stay.
  -no-libjpeg -no-gif
  -no-feature-pdf -no-feature-textodfwriter -no-feature-textmarkdownreader
  -no-feature-textmarkdownwriter -no-feature-movie -no-feature-systemtrayicon
  -no-feature-sessionmanager -no-feature-undocommand -no-feature-undostack
  -no-feature-undogroup -no-feature-undoview
  -no-feature-graphicsview -no-feature-graphicseffect -no-feature-mdiarea -no-feature-dockwidget
  -no-feature-calendarwidget -no-feature-datetimeedit -no-feature-colordialog
  -no-feature-fontdialog -no-feature-fontcombobox -no-feature-wizard -no-feature-columnview
  -no-feature-datawidgetmapper -no-feature-keysequenceedit -no-feature-lcdnumber
  -no-feature-dial -no-feature-toolbox -no-feature-splashscreen -no-feature-syntaxhighlighter
  -no-feature-commandlinkbutton -no-feature-errormessage -no-feature-scroller
  -no-feature-jalalicalendar -no-feature-hijricalendar -no-feature-islamiccivilcalendar
  -no-feature-process -no-feature-xmlstream -no-feature-sharedmemory
  -no-feature-systemsemaphore -no-feature-transposeproxymodel
  -no-feature-concatenatetablesproxymodel
  # The MIME database is GPL data; nothing here looks a type up (the file dialog is Windows' own).
  -no-feature-mimetype-database
  --
  -G Ninja
  -DCMAKE_SYSTEM_NAME=Windows
  -DCMAKE_SYSTEM_PROCESSOR="$([ "$qscan_win_arch" = x64 ] && echo x86_64 || echo i686)"
  -DCMAKE_C_COMPILER="$qscan_win_cc"
  -DCMAKE_CXX_COMPILER="$qscan_win_cxx"
  -DCMAKE_RC_COMPILER="$qscan_win_triple-windres"
  -DCMAKE_C_FLAGS="$qscan_win_cflags"
  -DCMAKE_CXX_FLAGS="$qscan_win_cflags"
  -DCMAKE_FIND_ROOT_PATH="/usr/$qscan_win_triple"
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
  -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/cmake"
)

qscan_gtest_options=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_SYSTEM_NAME=Windows
  -DCMAKE_C_COMPILER="$qscan_win_cc" -DCMAKE_CXX_COMPILER="$qscan_win_cxx"
  -DCMAKE_C_FLAGS="$qscan_win_cflags" -DCMAKE_CXX_FLAGS="$qscan_win_cflags"
  -DCMAKE_EXE_LINKER_FLAGS=-static
  -DCMAKE_FIND_ROOT_PATH="/usr/$qscan_win_triple"
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -Dgtest_force_shared_crt=OFF
  -Dgtest_disable_pthreads=OFF
)

# OpenSSL's Configure options: static libraries only, nothing the MQTT client does not use.
# Plain C: the assembler paths gain nothing for a few messages a second.
qscan_openssl_options=(
  "$([ "$qscan_win_arch" = x64 ] && echo mingw64 || echo mingw)"
  no-shared no-tests no-asm no-module no-legacy no-engine no-dso no-makedepend
  no-autoload-config
  # OpenSSL's own switch for Windows builds that have no window station: its last-resort fatal
  # message then goes to no message box or event log, so the library imports nothing from user32,
  # which the command-line program keeps out.
  -DOPENSSL_SYS_WIN_CORE
  $qscan_win_cflags
)

qscan_mosquitto_options=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_SYSTEM_NAME=Windows
  -DCMAKE_C_COMPILER="$qscan_win_cc" -DCMAKE_CXX_COMPILER="$qscan_win_cxx"
  -DCMAKE_RC_COMPILER="$qscan_win_triple-windres"
  -DCMAKE_C_FLAGS="$qscan_win_cflags"
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
  -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF -DWITH_LIB_CPP=OFF
  -DDOCUMENTATION=OFF -DWITH_CJSON=OFF -DWITH_SRV=OFF -DWITH_DLT=OFF
  -DWITH_TLS=ON -DWITH_TLS_PSK=ON -DWITH_EC=ON -DWITH_SOCKS=ON -DWITH_THREADING=ON
  -DWITH_STATIC_LIBRARIES=ON -DWITH_PIC=OFF -DOPENSSL_USE_STATIC_LIBS=ON
)

qscan_win_hash() {
  { printf '%s\n' "$@"; qscan_win_compiler_id; } | sha256sum | cut -c1-12
}

export QSCAN_WINDOWS_QT="$QSCAN_WINDOWS_CACHE/qt-$qscan_qt_version-$qscan_win_arch-$(qscan_win_hash "${qscan_qt_options[@]}")"
export QSCAN_WINDOWS_GTEST="$QSCAN_WINDOWS_CACHE/googletest-$qscan_gtest_version-$qscan_win_arch-$(qscan_win_hash "${qscan_gtest_options[@]}")"
# Both sources' versions and the build script itself (it installs and writes the .pc by hand).
export QSCAN_WINDOWS_MOSQUITTO="$QSCAN_WINDOWS_CACHE/mosquitto-$qscan_mosquitto_version-openssl-$qscan_openssl_version-$qscan_win_arch-$(
  qscan_win_hash "${qscan_openssl_options[@]}" "${qscan_mosquitto_options[@]}" \
    "$(sha256sum "$(dirname "${BASH_SOURCE[0]}")/build-mosquitto.sh" 2>/dev/null | cut -c1-64)")"
