#!/bin/sh
# The road in a private network namespace under its own X display: every port it opens (the realm,
# the driver, the inspector port the driver picks from the kernel's range) is in 22000-22999 and
# seen by nobody else, so parallel runs and other servers never meet it. The X server never resets:
# one that resets when its last client leaves (a launcher closing before the next one starts, or
# restarting itself) refuses the next launcher's connection now and then ("no display").
# usage: run.sh LAUNCHER SHOTS_DIR KEYS_DIR (the keys ./dev test made: updates.key, realm.crt, realm.key)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec unshare -n sh -c '
  ip link set lo up
  echo "22500 22999" > /proc/sys/net/ipv4/ip_local_port_range
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" node "$0/road.mjs" "$1" "$2" "$3"
' "$here" "$@"
