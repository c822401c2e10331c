#!/usr/bin/python3
"""ssh hosts on this machine, for the tests and the benchmark.

Each host is an sshd on a loopback port, in a private mount namespace (its
own /run, which holds the privilege separation directory), with its own
temporary directory (TMPDIR), the built programs first on its PATH and the
sanitizers' settings of the caller's environment; a key made here logs in.
An ssh command that reaches them by name (host1, host2, ...) is written as
DIR/bin/ssh; the name "down" is a loopback port held bound that never
listens: a host that cannot be reached. With --plain-login the login reads
an empty ~/.bashrc (bound over it in the namespace), so a measurement does
not count this machine's login scripts.

As a command, for shell scripts:
  python3 ssh_hosts.py DIR BUILD_DIR COUNT [--plain-login]
starts COUNT hosts, prints "ready" and their temporary directories, one a
line, and stops them when its stdin ends.
"""
import os
import shutil
import socket
import subprocess
import sys
import time


SANITIZER_SETTINGS = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")


class Unavailable(Exception):
    """sshd cannot run here; the message says why."""


def missing():
    """Why no host can run here, or None."""
    if os.geteuid() != 0:
        return "sshd needs root to serve logins (run as root)"
    for program, package in (("sshd", "openssh-server"), ("ssh", "openssh-client"),
                             ("unshare", "util-linux")):
        if not shutil.which(program, path=os.environ["PATH"] + ":/usr/sbin:/sbin"):
            return "no %s (Debian: %s; scripts/install-deps.sh test)" % (program, package)
    return None


class Hosts:
    def __init__(self, directory, build, count, plain_login=False):
        self.daemons, self.tmps = [], []
        reason = missing()
        if reason:
            raise Unavailable(reason)
        self.directory = directory
        keys = os.path.join(directory, "keys")
        os.makedirs(keys)
        for key in ("host", "user"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                            os.path.join(keys, key)], check=True)
        held = []
        for _ in range(count + 1):
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            held.append(s)
        ports = [s.getsockname()[1] for s in held]
        for s in held[:count]:
            s.close()
        self.unreachable = held[count]  # bound, never listening
        names = ["host%d" % (i + 1) for i in range(count)] + ["down"]
        try:
            for name, port in zip(names[:count], ports):
                self.tmps.append(self._start(name, port, keys, build, plain_login))
        except Exception:
            self.stop()
            raise
        config = os.path.join(keys, "ssh_config")
        with open(config, "w") as f:
            for name, port in zip(names, ports):
                f.write("Host %s\n  HostName 127.0.0.1\n  Port %d\n" % (name, port))
            f.write("Host *\n  IdentityFile %s\n  IdentitiesOnly yes\n  UserKnownHostsFile %s\n"
                    "  StrictHostKeyChecking accept-new\n  LogLevel ERROR\n"
                    % (os.path.join(keys, "user"), os.path.join(keys, "known_hosts")))
        self.bin = os.path.join(directory, "bin")
        os.makedirs(self.bin)
        with open(os.path.join(self.bin, "ssh"), "w") as f:
            f.write('#!/bin/sh\nexec %s -F %s "$@"\n' % (shutil.which("ssh"), config))
        os.chmod(os.path.join(self.bin, "ssh"), 0o755)

    def _start(self, name, port, keys, build, plain_login):
        home = os.path.join(self.directory, name)
        tmp = os.path.join(home, "tmp")
        os.makedirs(tmp)
        config = os.path.join(home, "sshd_config")
        with open(config, "w") as f:
            f.write("ListenAddress 127.0.0.1:%d\n" % port)
            f.write("HostKey %s\n" % os.path.join(keys, "host"))
            f.write("AuthorizedKeysFile %s\n" % os.path.join(keys, "user.pub"))
            f.write("PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n")
            f.write("StrictModes no\nPidFile none\nPermitRootLogin prohibit-password\n")
            # A sanitizer build's programs run on the hosts with the test run's settings.
            passed_on = ['"%s=%s"' % (name, os.environ[name]) for name in SANITIZER_SETTINGS
                         if name in os.environ]
            f.write("SetEnv TMPDIR=%s PATH=%s:/usr/bin:/bin %s\n" % (tmp, build, " ".join(passed_on)))
        setup = "mount -t tmpfs tmpfs /run && mkdir /run/sshd"
        rc = os.path.expanduser("~/.bashrc")
        if plain_login and os.path.exists(rc):
            empty = os.path.join(home, "empty")
            open(empty, "w").close()
            setup += " && mount --bind %s %s" % (empty, rc)
        log = open(os.path.join(home, "sshd.log"), "w")
        sshd = shutil.which("sshd", path=os.environ["PATH"] + ":/usr/sbin:/sbin")
        daemon = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             setup + ' && exec "$0" -D -e -f "$1"', sshd, config],
            stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        self.daemons.append(daemon)
        for _ in range(100):
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", port)) == 0:
                    return tmp
            if daemon.poll() is not None:
                break
            time.sleep(0.05)
        with open(log.name) as f:
            raise Unavailable("sshd for %s did not start: %s" % (name, f.read().strip()))

    def stop(self):
        for daemon in self.daemons:
            daemon.terminate()
            daemon.wait()
        self.daemons = []


if __name__ == "__main__":
    directory, build, count = sys.argv[1], os.path.abspath(sys.argv[2]), int(sys.argv[3])
    try:
        hosts = Hosts(directory, build, count, plain_login="--plain-login" in sys.argv)
    except Unavailable as error:
        print("unavailable: %s" % error, flush=True)
        sys.exit(77)
    print("ready", flush=True)
    for tmp in hosts.tmps:
        print(tmp, flush=True)
    sys.stdin.read()
    hosts.stop()
