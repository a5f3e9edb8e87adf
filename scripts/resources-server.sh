# Starts resources-server serve in the background and learns its port from
# the first line it prints ("serving FOLDER on http://HOST:PORT (...)").
#   start_resources_server BINARY LOG [serve options...]
# Sets server_pid and port; on failure prints the log and exits.
start_resources_server() {
  local binary=$1 log=$2
  shift 2
  # The log exists before the server starts: on a loaded machine the first
  # read below may come before the background job has opened it.
  : >"$log"
  "$binary" serve "$@" >"$log" 2>&1 &
  server_pid=$!
  port=
  for _ in $(seq 100); do
    port=$(sed -n '1s/^serving .*:\([0-9]*\) (.*/\1/p' "$log")
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  cat "$log" >&2
  echo "resources-server did not start" >&2
  exit 1
}
