#!/usr/bin/python3
"""build_packages_check.py SOURCE_DIR BUILD_DIR BUILD_LOG

The README's build packages must be enough to build by hand, on a machine
that has more installed. Every file the build read from the system, the
headers the compiler read (its dependency files under BUILD_DIR) and the
files the linker opened (its --trace lines in BUILD_LOG), must belong to a
listed package or to one that apt-get install brings with them (Depends,
Pre-Depends, Recommends). The list must also be the one that
scripts/install-deps.sh installs.
"""
import os
import re
import subprocess
import sys

source, build, build_log = sys.argv[1:4]
failures = []


def listed_in_readme():
    with open(os.path.join(source, "README.md")) as f:
        text = " ".join(f.read().split())
    found = re.search(r"The build packages alone are enough \(`([^`]*)`", text)
    if not found:
        sys.exit("FAIL: README.md lists no build packages (\"The build packages alone are enough\")")
    return found.group(1).split()


def installed_by_script():
    with open(os.path.join(source, "scripts", "install-deps.sh")) as f:
        found = re.search(r"^packages=\(([^)]*)\)", f.read(), re.M)
    return found.group(1).split() if found else []


def read_from_system():
    """The absolute paths the compiler and the linker read, but the project's own."""
    paths = set()
    for directory, _, names in os.walk(build):
        for name in names:
            if name.endswith(".o.d"):
                with open(os.path.join(directory, name)) as f:
                    words = f.read().replace("\\\n", " ").split()
                paths.update(w for w in words[1:] if w.startswith("/"))
    with open(build_log) as f:
        for line in f:
            word = line.strip()
            inside = re.fullmatch(r"\((/[^)]*)\).*", word)  # an archive's member
            if inside:
                word = inside.group(1)
            if word.startswith("/") and " " not in word:
                paths.add(word)
    own = (os.path.realpath(source) + "/", os.path.realpath(build) + "/")
    return {os.path.normpath(p) for p in paths
            if not os.path.realpath(p).startswith(own) and os.path.isfile(p)}


def owners(paths):
    """The packages owning each path: the path itself (a link a -dev package
    ships), else as merged /usr lays it out, else what it leads to."""
    def merged(path):
        return path[len("/usr"):] if path.startswith("/usr/") else "/usr" + path

    def forms(path):
        real = os.path.realpath(path)
        return list(dict.fromkeys([path, merged(path), real, merged(real)]))

    asked = sorted({f for p in paths for f in forms(p)})
    result = subprocess.run(["dpkg-query", "-S"] + asked, capture_output=True, text=True)
    owned = {}
    for line in result.stdout.splitlines():
        if line.startswith("diversion "):
            continue
        packages, _, path = line.partition(": ")
        owned.setdefault(path, set()).update(p.strip().split(":")[0] for p in packages.split(","))
    return {p: next((owned[f] for f in forms(p) if f in owned), set()) for p in paths}


def brought_by(listed):
    """The installed packages that installing `listed` brings."""
    fields = subprocess.run(
        ["dpkg-query", "-W", "-f",
         "${Package}\t${db:Status-Abbrev}\t${Depends}, ${Pre-Depends}, ${Recommends}\t"
         "${Provides}\n"],
        capture_output=True, text=True, check=True).stdout
    needs, providers = {}, {}
    for line in fields.splitlines():
        package, status, depends, provides = line.split("\t")
        if not status.startswith("ii"):
            continue
        needs[package] = [[re.sub(r"[\s(:].*", "", a.strip()) for a in d.split("|")]
                          for d in depends.split(",") if d.strip()]
        providers.setdefault(package, set()).add(package)
        for name in provides.split(","):
            if name.strip():
                providers.setdefault(re.sub(r"[\s(:].*", "", name.strip()), set()).add(package)
    brought, pending = set(), list(listed)
    while pending:
        package = pending.pop()
        if package in brought or package not in needs:
            continue
        brought.add(package)
        for alternatives in needs[package]:
            for name in alternatives:
                pending.extend(providers.get(name, ()))
    return brought


listed = listed_in_readme()
if sorted(listed) != sorted(installed_by_script()):
    failures.append("README.md lists the build packages %s, scripts/install-deps.sh installs %s"
                    % (" ".join(listed), " ".join(installed_by_script())))
brought = brought_by(listed)
missing = [p for p in listed if p not in brought]
if missing:
    failures.append("listed but not installed here: " + " ".join(missing))
unlisted = {}
for path, packages in sorted(owners(read_from_system()).items()):
    if not packages & brought:
        unlisted.setdefault(" or ".join(sorted(packages)) or "no package", []).append(path)
for packages, paths in sorted(unlisted.items()):
    failures.append("the build reads %s from %s, which the README's build packages (%s) do not "
                    "bring" % (" ".join(paths[:3]) + (" ..." if len(paths) > 3 else ""), packages,
                               " ".join(listed)))
for failure in failures:
    print("FAIL:", failure)
if not failures:
    print("PASS: the README's build packages bring every file the build reads")
sys.exit(1 if failures else 0)
