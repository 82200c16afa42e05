#!/usr/bin/env bash
# Installs, with apt, only what the Windows lane needs that is missing: the posix-thread
# mingw-w64 compilers (the win32-thread ones lack std::mutex), Wine for 32- and 64-bit programs,
# NSIS, what building Qt and the MQTT client library from Debian's own source packages needs, and
# the broker and subscriber its probe talks to.
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
as_root() { "${sudo_cmd[@]}" "$@"; }

packages=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64 wine32:i386
  nsis zip unzip
  dpkg-dev xz-utils cmake ninja-build perl python3 qt6-base-dev qt6-base-dev-tools googletest
  libcli11-dev nlohmann-json3-dev
  libmosquitto-dev libssl-dev pkg-config mosquitto mosquitto-clients openssl
  xvfb xauth xdotool imagemagick
)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

need_update=0

# wine32 is an i386 package.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture"
  as_root dpkg --add-architecture i386
  need_update=1
fi

# `apt-get source` needs a deb-src line; add one mirroring the distribution's own deb entries,
# in a file of its own, only when the machine has none.
has_deb_src() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && grep -Eq '^[[:space:]]*deb-src[[:space:]]' "$f" && return 0
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -Eiq '^Types:.*deb-src' "$f" && return 0
  done
  return 1
}

# Only the distribution's archives: third-party repositories seldom publish sources, and a
# missing Sources index makes `apt-get update` fail.
distro_uri='(debian\.org|ubuntu\.com|/debian/?$|/debian-security/?$|/ubuntu/?$)'

make_deb_src() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v re="$distro_uri" '
      /^[[:space:]]*deb[[:space:]]/ {
        # the URI is the first field that is not an [option] block
        n = split($0, w, /[[:space:]]+/); uri = ""
        for (i = 2; i <= n; i++) if (w[i] != "" && w[i] !~ /^\[/ && w[i-1] !~ /^\[[^]]*$/) { uri = w[i]; break }
        if (uri ~ re) { sub(/^[[:space:]]*deb/, "deb-src"); print }
      }' "$f"
  done | sort -u >/tmp/qscan-deb-src.list.$$
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822: copy each enabled "deb" stanza of a distribution archive as "deb-src"
    awk -v re="$distro_uri" '
      function flush() {
        if (st != "" && types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && uris ~ re && enabled !~ /^[Nn]o/) {
          gsub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src", st); sub(/^\n/, "", st); print st; print ""
        }
        st = ""; types = ""; uris = ""; enabled = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      { st = st (st == "" ? "" : "\n") $0 }
      /^Types:/ { types = substr($0, 7) }
      /^URIs:/ { uris = substr($0, 6) }
      /^Enabled:/ { enabled = substr($0, 9); gsub(/[[:space:]]/, "", enabled) }
      END { flush() }' "$f"
  done >/tmp/qscan-deb-src.sources.$$
  if [ -s /tmp/qscan-deb-src.list.$$ ]; then
    as_root install -m 644 /tmp/qscan-deb-src.list.$$ /etc/apt/sources.list.d/quillonscan-deb-src.list
  fi
  if [ -s /tmp/qscan-deb-src.sources.$$ ]; then
    as_root install -m 644 /tmp/qscan-deb-src.sources.$$ /etc/apt/sources.list.d/quillonscan-deb-src.sources
  fi
  rm -f /tmp/qscan-deb-src.list.$$ /tmp/qscan-deb-src.sources.$$
}

if ! has_deb_src; then
  echo "Adding deb-src entries for the distribution's archives"
  make_deb_src
  has_deb_src || { echo "No deb-src entry could be derived from the apt sources" >&2; exit 1; }
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive NEEDRESTART_MODE=a
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # Adding i386 can pull upgrades of core packages (libc6 must match across architectures);
  # keep every changed configuration file without asking.
  as_root env DEBIAN_FRONTEND=noninteractive NEEDRESTART_MODE=a \
    apt-get install -y -q --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
    "${missing[@]}"
fi

for c in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix; do
  command -v "$c" >/dev/null || { echo "Missing compiler after install: $c" >&2; exit 1; }
done

# 32-bit programs (the 32-bit build's tests under Wine): natively, or through QEMU where the
# kernel runs no 32-bit code.
i386=$(bash "$(dirname "$0")/i386.sh")
echo "32-bit programs run here: $i386"
