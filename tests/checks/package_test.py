#!/usr/bin/env python3
"""Risk: the Debian package misses a file or gives it the wrong mode, ships a copy of dfu-util,
lacks a dependency that the program or its views need on a bare system, carries udev rules that
leave the device root-only (or open it to everyone), maintainer scripts that fail where udev does
not run, a desktop entry or metainfo that desktops reject, or a program that needs the build tree,
loses its logo away from its folder, or runs a DFU utility planted in the working directory.

Builds the package once from the build tree with CPack, then checks it from outside: its listing
and control fields, lintian, the validators on the unpacked files, ldd, and the unpacked program
started offscreen from / and from a folder with a planted utility.

Usage: package_test.py BUILD_DIR SOURCE_DIR QML_DIR VERSION OUT_DIR
"""
import gzip
import json
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

BUILD, SOURCE, QML_DIR, VERSION, OUT = sys.argv[1:6]
BUILD, SOURCE, QML_DIR, OUT = Path(BUILD), Path(SOURCE), Path(QML_DIR), Path(OUT)
APP_ID = "com.tavrin.ZarvoUpdater"
APP_DIR = "/usr/lib/zarvo-updater"
UTILITY = f"{APP_DIR}/assets/util/dfu-util-linux"

# Warnings kept on purpose; any other lintian warning or error fails.
KEPT_LINTIAN_WARNINGS = {
    # zarvo-updater takes no command line, and zarvo-cli documents itself with --help.
    "no-manual-page",
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(arguments, **options):
    return subprocess.run(arguments, capture_output=True, text=True, **options)


def build_package():
    if OUT.exists():
        shutil.rmtree(OUT)
    OUT.mkdir(parents=True)
    made = run(["cpack", "-G", "DEB", "--config", str(BUILD / "CPackConfig.cmake"), "-B", str(OUT)])
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    deb = OUT / f"zarvo-updater_{VERSION}_{arch}.deb"
    if not deb.exists():
        sys.exit(f"cpack made no {deb.name}:\n{made.stdout}\n{made.stderr}")
    return deb


def listing(deb):
    """Path -> (mode text, owner, link target or None), paths without the leading '.'."""
    entries = {}
    for line in run(["dpkg-deb", "-c", str(deb)]).stdout.splitlines():
        fields = line.split(None, 5)
        name, _, target = fields[5].partition(" -> ")
        entries[name[1:].rstrip("/") or "/"] = (fields[0], fields[1], target or None)
    return entries


def check_listing(entries):
    def resolved(path):
        return os.path.normpath(os.path.join(os.path.dirname(path), entries[path][2]))

    expected = {
        f"{APP_DIR}/zarvo-updater": "-rwxr-xr-x",
        f"{APP_DIR}/zarvo-cli": "-rwxr-xr-x",
        f"/usr/share/applications/{APP_ID}.desktop": "-rw-r--r--",
        f"/usr/share/metainfo/{APP_ID}.metainfo.xml": "-rw-r--r--",
        f"/usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg": "-rw-r--r--",
        f"/usr/share/icons/hicolor/256x256/apps/{APP_ID}.png": "-rw-r--r--",
        "/lib/udev/rules.d/60-zarvo.rules": "-rw-r--r--",
        "/usr/share/doc/zarvo-updater/copyright": "-rw-r--r--",
        "/usr/share/doc/zarvo-updater/changelog.gz": "-rw-r--r--",
    }
    for path, mode in expected.items():
        if check(path in entries, f"the package lacks {path}"):
            check(entries[path][0] == mode, f"{path} has mode {entries[path][0]}, not {mode}")
    links = {
        "/usr/bin/zarvo-updater": f"{APP_DIR}/zarvo-updater",
        "/usr/bin/zarvo-cli": f"{APP_DIR}/zarvo-cli",
        UTILITY: "/usr/bin/dfu-util",
    }
    for path, target in links.items():
        if check(path in entries and entries[path][0].startswith("l"), f"{path} is not a link"):
            check(resolved(path) == target, f"{path} points to {resolved(path)}, not {target}")
    for path, (mode, owner, _) in entries.items():
        check(owner == "root/root", f"{path} belongs to {owner}")
        if mode.startswith("d"):
            check(mode == "drwxr-xr-x", f"directory {path} has mode {mode}")
        elif not mode.startswith("l"):
            check(mode[8] != "w", f"{path} is world-writable")
            check(not os.path.basename(path).startswith("dfu-util"), f"{path}: a copy of dfu-util")


def check_control(deb):
    fields = dict(
        line.split(": ", 1) for line in run(["dpkg-deb", "-f", str(deb), "Version", "Depends"]).stdout.splitlines()
    )
    check(fields.get("Version") == VERSION, f"Version {fields.get('Version')}")
    depends = {re.split(r"[ (]", alternative.strip())[0] for alternative in re.split(r"[,|]", fields.get("Depends", ""))}
    # From the binaries (shlibdeps) and from the packaging alike.
    for package in ("libc6", "libqt6core6", "libqt6quick6", "libserialport0", "libusb-1.0-0", "dfu-util"):
        check(package in depends, f"Depends lacks {package}: {fields.get('Depends')}")
    return fields, depends


def qml_modules_needed():
    """The modules the views import and, through qmldir files and the modules' own QML files, what
    those import in turn (optional imports aside). Transitive modules missing here are skipped:
    the program starts without them, as the run below shows."""
    direct = set()
    for qml in (SOURCE / "src" / "ui" / "qml").rglob("*.qml"):
        direct |= set(re.findall(r"^import\s+([\w.]+)", qml.read_text(), re.M))
    direct.discard("Zarvo")
    needed, queue = {}, sorted(direct)
    while queue:
        module = queue.pop()
        if module in needed:
            continue
        folder = QML_DIR / module.replace(".", "/")
        if not (folder / "qmldir").exists():
            check(module not in direct, f"the views import {module}, which is not installed here")
            continue
        needed[module] = folder / "qmldir"
        text = (folder / "qmldir").read_text()
        queue += re.findall(r"^(?:default )?(?:import|depends)\s+([\w.]+)", text, re.M)
        for qml in folder.glob("*.qml"):
            queue += re.findall(r"^import\s+([\w.]+)", qml.read_text(), re.M)
    return needed


def check_qml_dependencies(depends):
    installed = {}
    for line in run(["dpkg-query", "-W", "-f", "${Package}\t${Pre-Depends}, ${Depends}\n"]).stdout.splitlines():
        name, _, relations = line.partition("\t")
        installed[name] = {re.split(r"[ (:]", r.strip())[0] for r in re.split(r"[,|]", relations) if r.strip()}
    reached, queue = set(), list(depends)
    while queue:
        package = queue.pop()
        if package not in reached:
            reached.add(package)
            queue += installed.get(package, ())
    for module, qmldir in qml_modules_needed().items():
        owner = run(["dpkg", "-S", str(qmldir)]).stdout.split(":")[0]
        check(owner in reached, f"QML module {module} comes from {owner or '?'}, which Depends does not bring")


def check_maintainer_scripts(deb):
    control = OUT / "control"
    run(["dpkg-deb", "-e", str(deb), str(control)])
    # udevadm stands in as a recorder: the test never reloads this machine's rules.
    stub = OUT / "stub-bin"
    stub.mkdir()
    calls = OUT / "udevadm-calls"
    (stub / "udevadm").write_text(f'#!/bin/sh\necho "$*" >> {calls}\n')
    (stub / "udevadm").chmod(0o755)
    environment = dict(os.environ, PATH=f"{stub}:{os.environ['PATH']}")
    udev_running = Path("/run/udev/control").is_socket()
    for script, argument in (("postinst", "configure"), ("postrm", "remove")):
        path = control / script
        if not check(path.exists(), f"no {script}"):
            continue
        check(stat.S_IMODE(path.stat().st_mode) == 0o755, f"{script} has mode {oct(path.stat().st_mode)}")
        if calls.exists():
            calls.unlink()
        result = run([str(path), argument], env=environment)
        check(result.returncode == 0, f"{script} {argument} failed: {result.stderr}")
        made = calls.read_text().splitlines() if calls.exists() else []
        if udev_running:
            check(len(made) == 2 and made[0] == "control --reload-rules" and made[1].startswith("trigger"),
                  f"{script} with udev running called: {made}")
        else:
            check(made == [], f"{script} without udev called udevadm: {made}")


def check_lintian(deb):
    result = run(["lintian", "--fail-on", "none", str(deb)])
    check(result.returncode == 0, f"lintian did not run: {result.stderr}")
    tags = re.findall(r"^([EWXP]): zarvo-updater[^:]*: (\S+)(.*)$", result.stdout, re.M)
    for severity, tag, detail in tags:
        check(severity == "W" and tag in KEPT_LINTIAN_WARNINGS, f"lintian {severity}: {tag}{detail}")


def check_installed_files(root):
    desktop = root / f"usr/share/applications/{APP_ID}.desktop"
    result = run(["desktop-file-validate", str(desktop)])
    check(result.returncode == 0 and not result.stdout.strip(), f"desktop-file-validate: {result.stdout}")
    check(re.search(r"^Categories=(.*;)?Utility;", desktop.read_text(), re.M), "the desktop entry is not in Utility")
    check(re.search(rf"^Icon={APP_ID}$", desktop.read_text(), re.M), "the desktop entry names another icon")

    metainfo = root / f"usr/share/metainfo/{APP_ID}.metainfo.xml"
    result = run(["appstreamcli", "validate", "--no-net", str(metainfo)])
    check(result.returncode == 0, f"appstreamcli validate: {result.stdout}{result.stderr}")
    component = ET.parse(metainfo).getroot()
    check({m.text for m in component.iterfind("provides/modalias")} == {"usb:v16D0p0CC4d*", "usb:v0483pDF11d*"},
          "the metainfo does not provide both USB ids")
    check(component.findtext("launchable") == f"{APP_ID}.desktop", "the metainfo launches another desktop entry")
    check(component.find("releases/release").get("version") == VERSION, "the metainfo's newest release is not this")

    with gzip.open(root / "usr/share/doc/zarvo-updater/changelog.gz", "rt") as changelog:
        check(changelog.readline().startswith(f"zarvo-updater ({VERSION})"), "the changelog's newest entry is not this")

    png = (root / f"usr/share/icons/hicolor/256x256/apps/{APP_ID}.png").read_bytes()
    check(png[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", png[16:24]) == (256, 256), "the PNG is not 256x256")
    check(ET.parse(root / f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg").getroot().tag.endswith("svg"),
          "the SVG icon is not an SVG")

    check_udev_rules((root / "lib/udev/rules.d/60-zarvo.rules").read_text())

    for program in ("zarvo-updater", "zarvo-cli"):
        binary = root / APP_DIR.lstrip("/") / program
        libraries = run(["ldd", str(binary)]).stdout
        check("not found" not in libraries, f"{program}: a library is not found:\n{libraries}")
        for tree in (BUILD, SOURCE):
            check(str(tree) not in libraries, f"{program} loads from {tree}:\n{libraries}")
        dynamic = run(["readelf", "-d", str(binary)]).stdout
        check("RPATH" not in dynamic and "RUNPATH" not in dynamic, f"{program} keeps a library path")


def check_udev_rules(rules):
    lines = [line for line in rules.splitlines() if line.strip() and not line.lstrip().startswith("#")]
    token = r'\s*(?:\w+(?:\{[\w.]+\})?)\s*(?:==|!=|\+=|-=|:=|=)\s*"[^"]*"\s*'
    for line in lines:
        check(re.fullmatch(rf"{token}(?:,{token})*", line), f"udev rule does not parse: {line}")
        check(not re.search(r"\b(MODE|GROUP|OWNER)\b", line), f"udev rule sets a mode or group: {line}")

    def rule_for(subsystem, vendor, product):
        return next((line for line in lines if f'SUBSYSTEM=="{subsystem}"' in line
                     and re.search(rf'ATTRS?{{idVendor}}=="{vendor}"', line)
                     and re.search(rf'ATTRS?{{idProduct}}=="{product}"', line)), "")

    for vendor, product in (("16d0", "0cc4"), ("0483", "df11")):
        check('TAG+="uaccess"' in rule_for("usb", vendor, product), f"no uaccess for the USB device {vendor}:{product}")
    serial = rule_for("tty", "16d0", "0cc4")
    check('TAG+="uaccess"' in serial, "no uaccess for the Zarvo's serial port")
    check('ENV{ID_MM_DEVICE_IGNORE}="1"' in serial, "ModemManager is not kept off the Zarvo's serial port")


def start_installed_program(root, working_directory, name):
    report = OUT / f"{name}.json"
    runtime = OUT / f"{name}-runtime"
    runtime.mkdir(mode=0o700)
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_QUICK_BACKEND="software",
                       ZARVO_STARTUP_REPORT=str(report), XDG_RUNTIME_DIR=str(runtime))
    try:
        result = run([str(root / "usr/bin/zarvo-updater")], cwd=working_directory, env=environment, timeout=120)
    except subprocess.TimeoutExpired:
        check(False, f"{name}: the program did not end")
        return
    check(result.returncode == 0, f"{name}: exit code {result.returncode}")
    check(result.stderr.strip() == "", f"{name}: standard error is not empty:\n{result.stderr}")
    if not check(report.exists(), f"{name}: no start-up report"):
        return
    figures = json.loads(report.read_text())
    check(figures.get("first_frame_ns", 0) > 0, f"{name}: no first frame in {figures}")
    utility = root / UTILITY.lstrip("/")
    check(figures.get("dfu_util") == str(utility), f"{name}: the utility is {figures.get('dfu_util')}, not {utility}")


def check_installed_program(root):
    start_installed_program(root, "/", "from-root")
    elsewhere = OUT / "elsewhere"
    (elsewhere / "assets/util").mkdir(parents=True)
    planted = elsewhere / "assets/util/dfu-util-linux"
    planted.write_text("#!/bin/sh\nexit 0\n")
    planted.chmod(0o755)
    start_installed_program(root, elsewhere, "with-planted-utility")


def main():
    deb = build_package()
    entries = listing(deb)
    check_listing(entries)
    _, depends = check_control(deb)
    check_qml_dependencies(depends)
    check_maintainer_scripts(deb)
    check_lintian(deb)
    root = OUT / "root"
    run(["dpkg", "-x", str(deb), str(root)], check=True)
    check_installed_files(root)
    check_installed_program(root)
    print(f"{deb.name}: {len(entries)} entries; Depends: {', '.join(sorted(depends))}")
    for failure in failures:
        print(f"FAIL: {failure}")
    print(f"{'package checks failed' if failures else 'package checks passed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
