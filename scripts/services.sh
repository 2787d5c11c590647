# Sourced by the scripts: starts the services the tests need, on loopback only.
# Each is started once per run and stopped when the sourcing shell exits; nothing
# here listens on any address other than 127.0.0.1.
#
# MariaDB (the MySQL trend logger's tests): a server of its own in a private temporary
# data directory, bound to 127.0.0.1 on a free port, with its own socket, a test user
# and a test schema. The tests find it through these variables (and skip without them):
#   JORV_MYSQL_HOST, JORV_MYSQL_PORT, JORV_MYSQL_DATABASE, JORV_MYSQL_USER,
#   JORV_MYSQL_PASSWORD (a fresh random password for each run).

JORV_SERVICES_DIR=""
JORV_MARIADB_PID=""

# A TCP port on 127.0.0.1 that is free at this moment.
_jorv_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# The server's options, shared by the bootstrap and the server: small and unsynced,
# as nothing of a test run has to survive a crash.
_jorv_mariadb_options() {
  local dir=$1
  local options=(--datadir="$dir/data" --skip-name-resolve
                 --innodb-buffer-pool-size=16M --innodb-log-file-size=8M
                 --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0)
  # mariadbd refuses to run as root unless told so explicitly.
  if [ "$(id -u)" -eq 0 ]; then options+=(--user=root); fi
  printf '%s\n' "${options[@]}"
}

_jorv_start_mariadb() {
  local dir=$JORV_SERVICES_DIR/mariadb
  mkdir -p "$dir"
  local options
  mapfile -t options < <(_jorv_mariadb_options "$dir")

  local database=jorvtest user=jorvtest password
  password=$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')
  # The test user and schema are made during the bootstrap: no client round trip. The
  # bootstrap runs without grant tables until they are flushed in.
  (umask 077 && cat >"$dir/init.sql" <<EOF
FLUSH PRIVILEGES;
CREATE DATABASE \`$database\`;
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON \`$database\`.* TO '$user'@'127.0.0.1';
EOF
  )
  if ! mariadb-install-db --no-defaults --auth-root-authentication-method=socket \
      --auth-root-socket-user="$(id -un)" --skip-test-db --extra-file="$dir/init.sql" \
      "${options[@]}" >"$dir/install.log" 2>&1; then
    echo "services: mariadb-install-db failed:" >&2
    cat "$dir/install.log" >&2
    return 1
  fi
  rm -f "$dir/init.sql"

  local attempt port
  for attempt in 1 2 3; do
    port=$(_jorv_free_port)
    mariadbd --no-defaults "${options[@]}" --bind-address=127.0.0.1 --port="$port" \
      --socket="$dir/mysqld.sock" --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" \
      >/dev/null 2>&1 &
    JORV_MARIADB_PID=$!
    local waited=0
    while kill -0 "$JORV_MARIADB_PID" 2>/dev/null; do
      if mariadb-admin --no-defaults --socket="$dir/mysqld.sock" -u "$(id -un)" ping >/dev/null 2>&1; then
        export JORV_MYSQL_HOST=127.0.0.1 JORV_MYSQL_PORT=$port JORV_MYSQL_DATABASE=$database
        export JORV_MYSQL_USER=$user JORV_MYSQL_PASSWORD=$password
        echo "services: MariaDB on 127.0.0.1:$port"
        return 0
      fi
      if [ $waited -ge 600 ]; then break; fi   # 60 s
      sleep 0.1
      waited=$((waited + 1))
    done
    # Lost the port to another process, or did not come up: try again on another port.
    kill "$JORV_MARIADB_PID" 2>/dev/null || true
    wait "$JORV_MARIADB_PID" 2>/dev/null || true
    JORV_MARIADB_PID=""
  done
  echo "services: MariaDB did not start:" >&2
  cat "$dir/error.log" >&2 2>/dev/null || true
  return 1
}

stop_test_services() {
  if [ -n "$JORV_MARIADB_PID" ]; then
    kill "$JORV_MARIADB_PID" 2>/dev/null || true
    wait "$JORV_MARIADB_PID" 2>/dev/null || true
    JORV_MARIADB_PID=""
  fi
  if [ -n "$JORV_SERVICES_DIR" ]; then
    rm -rf "$JORV_SERVICES_DIR"
    JORV_SERVICES_DIR=""
  fi
}

start_test_services() {
  JORV_SERVICES_DIR=$(mktemp -d "${TMPDIR:-/tmp}/jorv-services.XXXXXX")
  trap stop_test_services EXIT
  # A signal ends the run through the exit trap, so the server never outlives it.
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  _jorv_start_mariadb
}
