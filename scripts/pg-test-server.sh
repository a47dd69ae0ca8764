#!/usr/bin/env bash
# A private PostgreSQL server for the tests: a new cluster in a folder of its own, run by an
# unprivileged user, listening only on a Unix socket in that folder.
#   scripts/pg-test-server.sh start FOLDER   prints the server's URL (also written to FOLDER/url)
#   scripts/pg-test-server.sh stop FOLDER    stops the server and removes the folder
set -euo pipefail

action="${1:?usage: pg-test-server.sh start|stop FOLDER}"
folder="${2:?usage: pg-test-server.sh start|stop FOLDER}"
bin="$(ls -d /usr/lib/postgresql/*/bin 2> /dev/null | sort -V | tail -n 1)"
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "PostgreSQL is not installed (initdb not found); scripts/setup.sh installs it." >&2
    exit 1
fi

# The server refuses to run as root: a root shell runs it as the postgres user (or nobody).
as_server=()
owner="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
    owner=postgres
    id -u "$owner" > /dev/null 2>&1 || owner=nobody
    as_server=(runuser -u "$owner" --)
fi

stop() {
    if [ -f "$folder/data/postmaster.pid" ]; then
        "${as_server[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop > /dev/null 2>&1 || true
    fi
    rm -rf "$folder"
}

case "$action" in
    start)
        stop
        mkdir -p "$folder"
        chown "$owner" "$folder"
        chmod 700 "$folder"
        "${as_server[@]}" "$bin/initdb" -D "$folder/data" -U keo -A trust -E UTF8 --no-locale > "$folder/initdb.log" 2>&1 ||
            { cat "$folder/initdb.log" >&2; exit 1; }
        # Only the socket in the folder; fsync off, as the cluster is thrown away after the run.
        "${as_server[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
            -o "-c listen_addresses='' -k $folder -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
            start > /dev/null || { cat "$folder/server.log" >&2; exit 1; }
        url="postgresql:///postgres?host=$folder&user=keo"
        echo "$url" > "$folder/url"
        chmod 755 "$folder"
        echo "$url"
        ;;
    stop)
        stop
        ;;
    *)
        echo "usage: pg-test-server.sh start|stop FOLDER" >&2
        exit 2
        ;;
esac
