#!/bin/sh
# Runs a session test program in a private network namespace: hosting listens on every
# interface and searches for a router by SSDP multicast, and none of that may reach a real
# network. Loopback gets multicast and the route of the multicast range.
as_root=
[ "$(id -u)" = 0 ] || as_root=--map-root-user
exec unshare $as_root --net sh -c \
  'ip link set lo up && ip link set lo multicast on && ip route add 239.0.0.0/8 dev lo && exec "$0" "$@"' "$@"
