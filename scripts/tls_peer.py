#!/usr/bin/env python3
"""tls_peer.py up DIR CERTS | down DIR

TLS peers for the transport tests, each on a free 127.0.0.1 port:
  server, other, expired, self,  openssl s_server (TLS 1.2 allowed) presenting the test
  private, chained, forged       certificate of that name from CERTS (made by make-certs),
                                 the leaf alone
  full-chain                     the same presenting "chained" with its intermediate
  scripted                       a peer that reads one plain line naming a scenario and then
                                 plays it, cutting the TLS bytes it sends as the scenario says
                                 (see `scenario` below; "upgrade..." ones answer in plain text
                                 first, like a server accepting STARTTLS; "drop" makes a link
                                 that dies silently, see `dead_link`)
DIR/peers holds one "name port" line per peer once all of them accept. `up` returns when
they do; the peers run in the background until `down` (or for at most an hour).
"""
import os
import queue
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

LIFETIME = 3600
# Peer name: certificate and the chain certificates sent after it.
CERTIFICATES = {name: (name, ()) for name in
                ("server", "other", "expired", "self", "private", "chained", "forged")}
CERTIFICATES["full-chain"] = ("chained", ("intermediate",))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepting(port, deadline):
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


class Session:
    """One server-side TLS connection over memory BIOs, so the scenario decides when and in
    which pieces the encrypted bytes go out."""

    def __init__(self, conn, certs, cert):
        self.server_name = None
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.sni_callback = lambda tls, name, context: setattr(self, "server_name", name)
        ctx.load_cert_chain(os.path.join(certs, cert + ".pem"), os.path.join(certs, cert + ".key"))
        # Fixed at TLS 1.2, so that the server's Finished is its last handshake message.
        ctx.minimum_version = ctx.maximum_version = ssl.TLSVersion.TLSv1_2
        self.conn = conn
        self.incoming, self.outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        self.tls = ctx.wrap_bio(self.incoming, self.outgoing, server_side=True)
        self.pending = b""

    def flush(self):
        data = self.outgoing.read()
        if data:
            self.conn.sendall(data)

    def fill(self):
        data = self.conn.recv(65536)
        if not data:
            raise EOFError
        self.incoming.write(data)

    def handshake(self):
        while True:
            try:
                self.tls.do_handshake()
                return
            except ssl.SSLWantReadError:
                self.flush()
                self.fill()

    def records(self, *texts):
        """The encrypted records of `texts` (with whatever handshake bytes still wait), unsent."""
        for text in texts:
            self.tls.write(text)
        return self.outgoing.read()

    def close_notify(self):
        try:
            self.tls.unwrap()
        except ssl.SSLWantReadError:
            pass
        return self.outgoing.read()

    def readline(self):
        while b"\n" not in self.pending:
            try:
                self.pending += self.tls.read(65536)
            except ssl.SSLWantReadError:
                self.fill()
        line, self.pending = self.pending.split(b"\n", 1)
        return line

    def until_closed(self):
        """Reads until the client closes (alert or end of stream); True when it did."""
        try:
            while True:
                try:
                    if not self.tls.read(65536):
                        return True
                except ssl.SSLWantReadError:
                    self.fill()
        except (ssl.SSLError, EOFError, ConnectionError):
            return True

    def echo(self):
        try:
            while True:
                line = self.readline()
                self.tls.write(b"echo: " + line + b"\n")
                self.flush()
        except (ssl.SSLZeroReturnError, EOFError, ConnectionError):
            pass


def plain_line(conn):
    line = b""
    while not line.endswith(b"\n"):
        byte = conn.recv(1)
        if not byte:
            raise EOFError
        line += byte
    return line.strip().decode()


DROP_SECONDS = 90
drop_tables = set()


def nft(script):
    try:
        done = subprocess.run(["nft", "-f", "-"], input=script.encode(), capture_output=True,
                              timeout=30)
    except (OSError, subprocess.TimeoutExpired) as e:
        return str(e)
    if done.returncode:
        return done.stderr.decode().strip() or "nft failed"
    return ""


def drop_table(table):
    nft("delete table inet %s\n" % table)
    drop_tables.discard(table)


def dead_link(conn):
    """Answers with a fresh loopback port (or "unavailable: why" when nftables cannot be used
    here); the client connects to it and sends a line; the answer "ok" is the last packet
    that passes: then every packet to or from that port on the loopback interface is
    dropped, without a reset, for DROP_SECONDS."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    table = "nurvo_drop_%d" % port
    failed = nft("add table inet %s\n" % table)
    if failed:
        conn.sendall(b"unavailable: " + failed.splitlines()[0].encode() + b"\r\n")
        return
    drop_tables.add(table)
    try:
        conn.sendall(b"%d\r\n" % port)
        listener.settimeout(30)
        link, _ = listener.accept()
        listener.close()
        with link:
            plain_line(link)
            link.sendall(b"ok\r\n")
            # Time for the client's acknowledgement, so that it has nothing left to resend
            # and only its keep-alive probes meet the drop.
            time.sleep(0.2)
            nft("add chain inet {0} input {{ type filter hook input priority -10; }}\n"
                "add rule inet {0} input iif lo tcp dport {1} drop\n"
                "add rule inet {0} input iif lo tcp sport {1} drop\n".format(table, port))
            time.sleep(DROP_SECONDS)
    finally:
        drop_table(table)


upgrade_outcomes = queue.Queue()
SCENARIOS = ("greeting", "two-records", "split", "small-buffer", "close-notify", "hang-up",
             "server-name", "count")


def scenario(conn, certs):
    name = plain_line(conn)
    if name == "report":
        # How the last refused upgrade ended on this side.
        try:
            outcome = upgrade_outcomes.get(timeout=30)
        except queue.Empty:
            outcome = "open"
        conn.sendall(outcome.encode() + b"\r\n")
        return
    if name.startswith("upgrade"):
        conn.sendall(b"OK begin TLS\r\n")
        if name == "upgrade-stall":
            # Says yes and never handshakes: only a cancel ends the client's wait.
            while conn.recv(65536):
                pass
            return
        session = Session(conn, certs, "self" if name == "upgrade-self" else "server")
        if name == "upgrade-self":
            try:
                session.handshake()
                session.flush()
                session.until_closed()
                # A closing alert alone is not enough: the TCP connection has to end too.
                conn.settimeout(30)
                while conn.recv(65536):
                    pass
                closed = True
            except TimeoutError:
                closed = False
            except (ssl.SSLError, EOFError, ConnectionError):
                closed = True
            upgrade_outcomes.put("closed" if closed else "open")
            return
        session.handshake()
        session.flush()
        session.echo()
        return

    if name == "drop":
        dead_link(conn)
        return
    if name == "refuse-handshake":
        # Takes the client's first handshake bytes and ends the stream cleanly.
        conn.recv(65536)
        conn.shutdown(socket.SHUT_WR)
        while conn.recv(65536):
            pass
        return
    if name not in SCENARIOS:
        return
    session = Session(conn, certs, "server")
    session.handshake()
    if name == "greeting":
        # Application data in the same send as the server's Finished.
        conn.sendall(session.records(b"* OK ready\r\n"))
        session.echo()
        return
    session.flush()
    session.readline()
    if name == "two-records":
        conn.sendall(session.records(b"first|", b"second"))
    elif name == "split":
        data = session.records(b"x" * 3000)
        for piece in (data[:3], data[3:1500], data[1500:]):
            conn.sendall(piece)
            time.sleep(0.2)
    elif name == "small-buffer":
        conn.sendall(session.records(b"0123456789" * 100))
        session.readline()
        conn.sendall(session.records(b"bye\n"))
    elif name == "close-notify":
        conn.sendall(session.records(b"last words") + session.close_notify())
    elif name == "hang-up":
        conn.sendall(session.records(b"bye"))
        conn.shutdown(socket.SHUT_WR)
    elif name == "server-name":
        conn.sendall(session.records((session.server_name or "(none)").encode() + b"\n"))
    elif name == "count":
        line = session.readline()
        conn.sendall(session.records(str(len(line)).encode() + b"\n"))
    session.until_closed()


def serve_scripted(listener, certs):
    while True:
        conn, _ = listener.accept()

        def run(conn=conn):
            with conn:
                try:
                    scenario(conn, certs)
                except Exception as e:  # one broken connection must not end the peer
                    print("scripted peer:", repr(e), file=sys.stderr, flush=True)

        threading.Thread(target=run, daemon=True).start()


def supervise(directory, certs):
    children = []

    def stop(*_):
        for child in children:
            child.terminate()
        for table in list(drop_tables):
            drop_table(table)
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    peers = []
    for name, (cert, chain) in CERTIFICATES.items():
        command = ["openssl", "s_server", "-rev", "-quiet",
                   "-cert", os.path.join(certs, cert + ".pem"),
                   "-key", os.path.join(certs, cert + ".key")]
        for extra in chain:
            command += ["-cert_chain", os.path.join(certs, extra + ".pem")]
        for _ in range(5):
            port = free_port()
            child = subprocess.Popen(command + ["-accept", "127.0.0.1:%d" % port],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            if accepting(port, time.monotonic() + 10):
                children.append(child)
                peers.append((name, port))
                break
            child.terminate()
        else:
            stop()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    peers.append(("scripted", listener.getsockname()[1]))
    threading.Thread(target=serve_scripted, args=(listener, certs), daemon=True).start()
    with open(os.path.join(directory, "peers.tmp"), "w") as f:
        f.writelines("%s %d\n" % peer for peer in peers)
    os.rename(os.path.join(directory, "peers.tmp"), os.path.join(directory, "peers"))
    time.sleep(LIFETIME)
    stop()


def up(directory, certs):
    down(directory)
    os.makedirs(directory, exist_ok=True)
    subprocess.run([os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-certs"), certs],
                   check=True)
    pid = os.fork()
    if pid == 0:
        os.setsid()
        log = os.open(os.path.join(directory, "log"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        null = os.open(os.devnull, os.O_RDONLY)
        os.dup2(null, 0)
        os.dup2(log, 1)
        os.dup2(log, 2)
        try:
            supervise(directory, certs)
        finally:
            os._exit(0)
    with open(os.path.join(directory, "pid"), "w") as f:
        f.write("%d\n" % pid)
    deadline = time.monotonic() + 60
    while not os.path.exists(os.path.join(directory, "peers")):
        if time.monotonic() > deadline or os.waitpid(pid, os.WNOHANG)[0]:
            sys.exit("tls_peer: the peers did not start (see %s/log)" % directory)
        time.sleep(0.05)


def down(directory):
    try:
        with open(os.path.join(directory, "pid")) as f:
            os.kill(int(f.read()), signal.SIGTERM)
    except (OSError, ValueError):
        pass
    for name in ("pid", "peers"):
        try:
            os.remove(os.path.join(directory, name))
        except OSError:
            pass


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "up":
        up(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]))
    elif len(sys.argv) == 3 and sys.argv[1] == "down":
        down(os.path.abspath(sys.argv[2]))
    else:
        sys.exit(__doc__)
