#!/usr/bin/env bash
# Starts Debian's broker on the loopback on free ports of its own (plain and TLS, with a CA made
# here), then has the probe publish through each while the Linux subscriber listens, and checks
# that a server certificate from another CA is refused.
#   round-trip.sh <probe program> [<launcher, e.g. wine>]
# Exits 77 (skipped) where the broker, its subscriber or openssl is not installed.
set -euo pipefail
probe=$1
launcher=${2:-}
PATH=$PATH:/usr/sbin:/sbin
for tool in mosquitto mosquitto_sub openssl python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/qscan-mqtt-probe.XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

# The probe under Wine opens the CA through Wine's drive for the Unix root.
host_path() { if [ -n "$launcher" ]; then echo "Z:$1"; else echo "$1"; fi; }

# A CA and a server certificate for 127.0.0.1 signed by it; a second CA nobody signed with.
ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
{
  openssl req -x509 "${ec[@]}" -keyout "$dir/ca.key" -out "$dir/ca.crt" -days 2 -subj /CN=probe-ca &&
  openssl req -x509 "${ec[@]}" -keyout "$dir/other.key" -out "$dir/other.crt" -days 2 -subj /CN=other-ca &&
  openssl req "${ec[@]}" -keyout "$dir/server.key" -out "$dir/server.csr" -subj /CN=127.0.0.1 &&
  printf 'subjectAltName=IP:127.0.0.1\n' >"$dir/server.ext" &&
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" \
    -CAcreateserial -out "$dir/server.crt" -days 2 -extfile "$dir/server.ext"
} >"$dir/openssl.log" 2>&1 || { cat "$dir/openssl.log"; echo "FAIL: making the certificates"; exit 1; }

read -r plain tls < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')

cat >"$dir/broker.conf" <<CONF
user $(id -un)
persistence false
log_dest file $dir/broker.log
log_type all
listener $plain 127.0.0.1
allow_anonymous true
listener $tls 127.0.0.1
cafile $dir/ca.crt
certfile $dir/server.crt
keyfile $dir/server.key
CONF
: >"$dir/broker.log"
mosquitto -c "$dir/broker.conf" >"$dir/broker.out" 2>&1 &
pids+=($!)

# wait_for <what> <command...>: polls the command for up to 15 s.
wait_for() {
  local what=$1 i
  shift
  for i in $(seq 150); do
    "$@" && return 0
    sleep 0.1
  done
  cat "$dir/broker.out" "$dir/broker.log"
  echo "FAIL: $what"
  exit 1
}
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
wait_for "the broker listens on $plain" listening "$plain"
wait_for "the broker listens on $tls" listening "$tls"

failures=0
# round_trip <name> <port> [<CA file>]: the subscriber must receive exactly what the probe sent.
round_trip() {
  local name=$1 port=$2 topic="quillonscan/probe/$1" message="scan 1 of $1 ($$)" sub
  mosquitto_sub -h 127.0.0.1 -p "$plain" -i "sub-$name" -t "$topic" -C 1 -W 30 -v \
    >"$dir/$name.received" 2>&1 &
  sub=$!
  pids+=("$sub")
  wait_for "the subscriber of $name is subscribed" grep -q "Received SUBSCRIBE from sub-$name" "$dir/broker.log"
  if ! $launcher "$probe" 127.0.0.1 "$port" "$topic" "$message" ${3:+"$(host_path "$3")"}; then
    echo "FAIL: $name: the probe did not publish"
    failures=$((failures + 1))
    kill "$sub" 2>/dev/null || true
  fi
  wait "$sub" || true
  if [ "$(cat "$dir/$name.received")" = "$topic $message" ]; then
    echo "ok: $name: received '$message'"
  else
    echo "FAIL: $name: the subscriber received '$(cat "$dir/$name.received")'"
    failures=$((failures + 1))
  fi
}
round_trip plain "$plain"
round_trip tls "$tls" "$dir/ca.crt"

# The broker's certificate is not signed by this CA: the probe must report a refused connection
# (status 1), neither publish nor crash.
status=0
$launcher "$probe" 127.0.0.1 "$tls" quillonscan/probe/refused "never" "$(host_path "$dir/other.crt")" ||
  status=$?
if [ "$status" -eq 1 ]; then
  echo "ok: a server certificate from an unknown CA was refused"
else
  echo "FAIL: a server certificate from an unknown CA: the probe ended with status $status"
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  cat "$dir/broker.log"
  exit 1
fi
