# A private session bus with the accessibility bus behind it, as a desktop
# has one while no screen reader runs; sourced by the benchmarks' run.sh for
# their --a11y-bus runs. Programs started with the exported
# DBUS_SESSION_BUS_ADDRESS find the accessibility bus (D-Bus starts
# at-spi-bus-launcher when GTK's AT-SPI adaptor first asks for it) and
# register there; no tool listens to their events.
#
#   a11y_bus_start DISPLAY   exports DBUS_SESSION_BUS_ADDRESS; non-zero (on stderr)
#                            when dbus-daemon is missing or does not start
#   a11y_bus_stop            ends the bus and what it started; safe to call twice

A11Y_BUS_PID=""

a11y_bus_start() {
  local display="$1" out
  command -v dbus-daemon >/dev/null || { echo "missing dbus-daemon (tools/install-deps.sh)" >&2; return 1; }
  [ -x /usr/libexec/at-spi-bus-launcher ] || { echo "missing at-spi2-core (tools/install-deps.sh)" >&2; return 1; }
  # The bus launcher inherits the daemon's environment: it must know the
  # display, where it publishes the accessibility bus's address.
  out=$(DISPLAY="$display" dbus-daemon --session --fork --print-address=1 --print-pid=1) || return 1
  DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
  A11Y_BUS_PID=$(echo "$out" | sed -n 2p)
  export DBUS_SESSION_BUS_ADDRESS
}

a11y_bus_stop() {
  [ -n "$A11Y_BUS_PID" ] || return 0
  # The daemon forked into a session of its own, where the bus launcher,
  # the accessibility bus and its registry run too.
  pkill -s "$A11Y_BUS_PID" 2>/dev/null || true
  A11Y_BUS_PID=""
  unset DBUS_SESSION_BUS_ADDRESS
}
