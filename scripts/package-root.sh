# package-root.sh: sourced by the fixtures of mail servers whose Debian packages conflict with
# Dovecot's (scripts/courier-fixture, scripts/cyrus-fixture). The packages are never
# installed: `apt-get download` fetches them once into a cache and `dpkg -x` unpacks them
# there. Their paths are compiled in (/etc/..., /usr/lib/..., /run/...), so the servers run in
# a mount namespace of their own, chrooted into DIR/chroot, whose /usr and /etc are the
# unpacked packages laid over the system's (/etc writable through DIR/etc) and whose /run,
# /var and /tmp are empty folders of DIR. Needs root. Nothing outside DIR and the cache is
# written.

# package_unpack CACHE NAME PACKAGE...: unpacks the packages into CACHE/NAME once.
package_unpack() {
  cache=$1 name=$2
  shift 2
  [ ! -f "$cache/$name/.unpacked" ] || return 0
  rm -rf "${cache:?}/$name" "$cache/$name.debs"
  mkdir -p "$cache/$name.debs" "$cache/$name"
  # apt's download user cannot write into a build folder; its warning about that is noise.
  (cd "$cache/$name.debs" && apt-get download -qq "$@" 2>&1 |
    grep -v '^W: Download is performed unsandboxed' >&2 || true)
  for deb in "$cache/$name.debs"/*.deb; do
    [ -f "$deb" ] || { echo "package-root: apt-get download of $* failed" >&2; return 1; }
    dpkg -x "$deb" "$cache/$name"
  done
  rm -rf "$cache/$name.debs"
  touch "$cache/$name/.unpacked"
}

# package_root_make DIR: an empty chroot skeleton DIR/chroot and the upper layer of its /etc.
package_root_make() {
  rm -rf "$1/chroot" "$1/etc" "$1/work"
  mkdir -p "$1/chroot/usr" "$1/chroot/etc" "$1/chroot/dev" "$1/chroot/proc" "$1/chroot/tmp" \
    "$1/chroot/run" "$1/chroot/var" "$1/etc" "$1/work"
  chmod 1777 "$1/chroot/tmp"
  for link in bin sbin lib lib64; do ln -s "usr/$link" "$1/chroot/$link"; done
}

# package_root_mount DIR TREE PATH...: in the fixture's mount namespace, the chroot's mounts,
# each PATH (a folder of DIR) bound at the same path inside.
package_root_mount() {
  dir=$1 tree=$2
  shift 2
  mount -t overlay overlay -o "lowerdir=$tree/usr:/usr" "$dir/chroot/usr"
  mount -t overlay overlay -o "lowerdir=$tree/etc:/etc,upperdir=$dir/etc,workdir=$dir/work" \
    "$dir/chroot/etc"
  mount --bind /dev "$dir/chroot/dev"
  mount --bind /proc "$dir/chroot/proc"
  for path in "$@"; do
    mkdir -p "$dir/chroot$path"
    mount --bind "$path" "$dir/chroot$path"
  done
}

# package_run DIR NAME COMMAND...: COMMAND in the chroot with an empty environment, in the
# background, its output in DIR/NAME.log and its process id added to DIR/pids.
package_run() {
  dir=$1 name=$2
  shift 2
  chroot "$dir/chroot" /usr/bin/env -i PATH=/usr/bin:/usr/sbin:/bin "$@" \
    </dev/null >>"$dir/$name.log" 2>&1 &
  echo $! >>"$dir/pids"
}

# package_stop DIR: ends the processes of DIR/pids that still run in DIR/chroot.
package_stop() {
  [ -f "$1/pids" ] || return 0
  for pid in $(cat "$1/pids"); do
    # A recorded process that ended may have passed its number on to one that is not ours.
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$1/chroot" ] || continue
    kill "$pid" 2>/dev/null || true
  done
  for pid in $(cat "$1/pids"); do
    i=0
    while [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$1/chroot" ] && [ $i -lt 50 ]; do
      sleep 0.1
      i=$((i + 1))
    done
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" != "$1/chroot" ] ||
      kill -KILL "$pid" 2>/dev/null || true
  done
  rm -f "$1/pids"
}

# package_free_ports N: N ports nobody listens on now.
package_free_ports() {
  python3 - "$1" <<'PY'
import socket, sys
held = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
PY
}

# package_listening PORT: whether a server accepts on 127.0.0.1:PORT, waiting up to 5 s.
package_listening() {
  i=0
  until python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', int(sys.argv[1])), 1).close()" "$1" 2>/dev/null; do
    i=$((i + 1))
    [ $i -lt 50 ] || return 1
    sleep 0.1
  done
}
