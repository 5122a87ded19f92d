#!/usr/bin/env python3
"""Risk: the Windows installer puts the programs somewhere else than Program Files (for every user)
or %LOCALAPPDATA%\\Programs (for one user), leaves out or alters a file of the stage, misses the
Start-menu entry or the Apps & features entry (or fills it wrongly, in the other user's registry),
needs a window under /S, or its uninstaller leaves files, the shortcut or the entry behind, or
removes what is not its own; an update installed over a per-user install goes elsewhere.

Runs SETUP_EXE under wine in a prefix of its own (wine's user is an administrator):
  1. `setup.exe /S`: for every user; the installed zarvo-cli.exe run (`--version`, `list`); then
     the Apps & features entry's QuietUninstallString.
  2. `setup.exe /S /CurrentUser`: for this user alone; `setup.exe /S` again (an update), which must
     stay there; then the QuietUninstallString, with another Tavrin program's folder beside ours.

Usage: windows_installer_test.py STAGE_DIR SETUP_EXE VERSION
Needs wine (64-bit), xvfb-run and icoutils' wrestool. WINE and WINESERVER name other commands.
"""
import hashlib
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
from pathlib import Path, PureWindowsPath

APP_NAME = "Zarvo Updater"
PUBLISHER = "Tavrin Ltd"
KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\com.tavrin.ZarvoUpdater"
# What the programs need at run time, and what dfu-util's licence asks to ship with it.
REQUIRED = ["zarvo-updater.exe", "zarvo-cli.exe", "assets/util/dfu-util.exe",
            "licenses/dfu-util/COPYING"]
SECONDS = 120  # for one wine command; an install or removal here takes under 10 s

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def stop(message):
    """Ends the test at a fault that leaves nothing further to check."""
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(f"FAIL: {message}")


class Wine:
    def __init__(self, prefix):
        self.prefix = prefix
        self.wine = os.environ.get("WINE") or shutil.which("wine64") or "wine"
        self.server = os.environ.get("WINESERVER") or "wineserver"
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        # No Mono or Gecko: wineboot would offer to download them. English messages from reg.
        self.env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        LC_ALL="C.UTF-8")

    def run(self, *arguments, what=None):
        what = what or " ".join(arguments)
        try:
            return subprocess.run([self.wine, *arguments], env=self.env, capture_output=True,
                                  timeout=SECONDS)
        except subprocess.TimeoutExpired:
            stop(f"`{what}` did not end within {SECONDS} s")

    def on_screen(self, *arguments, what):
        """Runs a program on a screen of its own (Xvfb) and waits until every program in the prefix
        has ended, since the uninstaller goes on in a copy of itself. With no screen at all, wine
        would answer a message box at once; here one that waits for an answer is a time-out."""
        script = '"$0" "$@"; status=$?; "$ZARVO_WINESERVER" -w; exit $status'
        # The authority file in the test's folder: xvfb-run leaves its own behind when ended.
        auth = self.prefix.parent / "Xauthority"
        process = subprocess.Popen(["xvfb-run", "-a", "-f", str(auth), "sh", "-c", script, self.wine,
                                    *arguments],
                                   env={**self.env, "ZARVO_WINESERVER": self.server},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        try:
            return process.wait(timeout=SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            self.kill()
            stop(f"`{what}` did not end within {SECONDS} s: a window waits for an answer")

    def server_wait(self):
        subprocess.run([self.server, "-w"], env=self.env, timeout=SECONDS)

    def kill(self):
        subprocess.run([self.server, "-k"], env=self.env, timeout=60, capture_output=True)

    def unix(self, windows_path):
        path = PureWindowsPath(windows_path)
        if path.drive.upper() != "C:":
            stop(f"{windows_path} is not on drive C:")
        return self.prefix / "drive_c" / Path(*path.parts[1:])

    def environment(self):
        out = self.run("cmd", "/c", "set").stdout.decode(errors="replace")
        return {k.upper(): v for k, _, v in (l.strip().partition("=") for l in out.splitlines())}

    def registry_key(self, hive):
        """The key's values as {name: (type, text)}, or None when there is no such key."""
        done = self.run("reg", "query", f"{hive}\\{KEY}")
        out = done.stdout.decode(errors="replace")
        if done.returncode != 0:
            if "Unable to find" in out + done.stderr.decode(errors="replace"):
                return None
            stop(f"reg query {hive}\\{KEY} exited {done.returncode}: {out}")
        values = {}
        for line in out.splitlines():
            m = re.match(r"^ {4}(.+?) {4}(REG_\w+) {4}(.*?)\s*$", line)
            if m:
                values[m.group(1)] = (m.group(2), m.group(3))
        return values


def shortcut_paths(lnk):
    """The target and the icon of a shell link (MS-SHLLINK): LinkInfo's local base path with its
    common suffix, and the icon location string."""
    data = lnk.read_bytes()
    if len(data) < 0x4C or data[:4] != b"L\0\0\0":
        return None, None

    def ansi(at):
        return data[at:data.index(b"\0", at)].decode("latin-1")

    def unicode(at):
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[at:end].decode("utf-16-le")

    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & 0x2:  # HasLinkInfo
        size, header, info_flags, _, base, _, suffix = struct.unpack_from("<7I", data, at)
        if info_flags & 0x1:  # VolumeIDAndLocalBasePath
            if header >= 0x24:
                base_u, suffix_u = struct.unpack_from("<2I", data, at + 0x1C)
                target = unicode(at + base_u) + unicode(at + suffix_u)
            else:
                target = ansi(at + base) + ansi(at + suffix)
        at += size
    icon = None
    for bit in (0x4, 0x8, 0x10, 0x20, 0x40):  # name, relative path, working dir, arguments, icon
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            if bit == 0x40:
                icon = data[at + 2:at + 2 + 2 * count].decode("utf-16-le").rstrip("\0")
            at += 2 + 2 * count
    return target, icon


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def files_under(folder):
    return {p.relative_to(folder).as_posix(): p for p in folder.rglob("*") if p.is_file()}


def check_installed(wine, mode, folder_win, shortcut, hive, other_hive, other_shortcut, stage,
                    version):
    folder = wine.unix(folder_win)
    if not check(folder.is_dir(), f"{mode}: nothing installed in {folder_win}"):
        return None
    installed = files_under(folder)
    staged = files_under(stage)
    for name in sorted(set(staged) - set(installed)):
        check(False, f"{mode}: {name} of the stage was not installed")
    for name in sorted(set(installed) - set(staged) - {"uninstall.exe"}):
        check(False, f"{mode}: {name} was installed but is not in the stage")
    for name in sorted(set(staged) & set(installed)):
        check(digest(staged[name]) == digest(installed[name]), f"{mode}: {name} differs from the stage's")
    check("uninstall.exe" in installed, f"{mode}: no uninstall.exe in {folder_win}")

    program = f"{folder_win}\\zarvo-updater.exe"
    if check(shortcut.is_file(), f"{mode}: no Start-menu entry {shortcut}"):
        target, icon = shortcut_paths(shortcut)
        check(target is not None and target.lower() == program.lower(),
              f"{mode}: the Start-menu entry starts {target!r}, not {program!r}")
        check(icon is None or icon.lower() == program.lower(),
              f"{mode}: the Start-menu entry's icon is {icon!r}, not {program!r}")
    check(not other_shortcut.exists(), f"{mode}: a Start-menu entry in the wrong place: {other_shortcut}")

    values = wine.registry_key(hive)
    check(wine.registry_key(other_hive) is None, f"{mode}: an Apps & features entry in {other_hive} too")
    if not check(values is not None, f"{mode}: no Apps & features entry {hive}\\{KEY}"):
        return None
    expected = {
        "DisplayName": ("REG_SZ", APP_NAME),
        "Publisher": ("REG_SZ", PUBLISHER),
        "DisplayVersion": ("REG_SZ", version),
        "DisplayIcon": ("REG_SZ", f"{program},0"),
        "InstallLocation": ("REG_SZ", folder_win),
        "NoModify": ("REG_DWORD", "0x1"),
        "NoRepair": ("REG_DWORD", "0x1"),
    }
    for name, (kind, text) in expected.items():
        check(values.get(name, (None, None)) == (kind, text),
              f"{mode}: {name} is {values.get(name)}, not {(kind, text)}")
    size = values.get("EstimatedSize", (None, None))
    kib = sum(p.stat().st_size for p in installed.values()) // 1024
    if check(size[0] == "REG_DWORD", f"{mode}: EstimatedSize is {size}, not a REG_DWORD"):
        check(abs(int(size[1], 16) - kib) <= 1, f"{mode}: EstimatedSize is {int(size[1], 16)} KiB, "
                                                 f"the folder holds {kib} KiB")
    uninstaller = f'"{folder_win}\\uninstall.exe"'
    uninstall = values.get("UninstallString", ("", ""))[1]
    quiet = values.get("QuietUninstallString", ("", ""))[1]
    check(uninstall.lower().startswith(uninstaller.lower()),
          f"{mode}: UninstallString {uninstall!r} does not start {uninstaller}")
    check(quiet.lower().startswith(uninstaller.lower()) and "/S" in quiet.split(),
          f"{mode}: QuietUninstallString {quiet!r} is not {uninstaller} with /S")

    # The entry's icon and the shortcut's come from the program itself.
    found = subprocess.run(["wrestool", "-l", "--type=14", str(folder / "zarvo-updater.exe")],
                           capture_output=True, text=True)
    check(found.returncode == 0 and "group_icon" in found.stdout,
          f"{mode}: zarvo-updater.exe carries no icon, which DisplayIcon and the shortcut name")
    return quiet


def check_runs(wine, mode, folder_win, version):
    """The installed command line runs from where it was put: it knows its version, and with no
    Zarvo plugged in anywhere `list` says so and exits 2."""
    program = f"{folder_win}\\zarvo-cli.exe"
    done = wine.run(program, "--version")
    check(done.returncode == 0 and done.stdout.decode(errors="replace").strip() == f"zarvo-cli {version}",
          f"{mode}: zarvo-cli.exe --version exited {done.returncode}: {done.stdout!r} {done.stderr!r}")
    done = wine.run(program, "list")
    words = (done.stdout + done.stderr).decode(errors="replace")
    check(done.returncode == 2 and "No Zarvo found" in words,
          f"{mode}: zarvo-cli.exe list exited {done.returncode}, not 2: {words!r}")


def uninstall(wine, mode, quiet):
    m = re.match(r'^"([^"]+)"\s*(.*)$', quiet)
    if check(m is not None, f"{mode}: cannot run the QuietUninstallString {quiet!r}"):
        status = wine.on_screen(m.group(1), *m.group(2).split(), what=quiet)
        check(status == 0, f"{mode}: {quiet} exited {status}")


def check_removed(wine, mode, folder_win, shortcut, hive):
    folder = wine.unix(folder_win)
    check(not folder.exists(), f"{mode}: {folder_win} is still there after uninstalling: "
                               f"{sorted(files_under(folder)) if folder.is_dir() else ''}")
    check(not shortcut.exists(), f"{mode}: the Start-menu entry is still there after uninstalling")
    check(wine.registry_key(hive) is None, f"{mode}: the Apps & features entry is still there after uninstalling")


def install(wine, mode, setup, *arguments):
    command = " ".join([setup.name, "/S", *arguments])
    status = wine.on_screen(str(setup), "/S", *arguments, what=command)
    check(status == 0, f"{mode}: {command} exited {status}")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    stage, setup, version = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve(), sys.argv[3]
    for name in REQUIRED:
        if not (stage / name).is_file():
            stop(f"the stage {stage} has no {name}")
    if not setup.is_file():
        stop(f"no {setup}")
    check(setup.name == f"zarvo-updater-{version}-setup.exe",
          f"the installer is named {setup.name}, not zarvo-updater-{version}-setup.exe")
    for tool, package in (("wrestool", "icoutils"), ("xvfb-run", "xvfb")):
        if shutil.which(tool) is None:
            stop(f"{tool} is missing (Debian's {package})")

    # CTest's timeout: the prefix and its wineserver go too.
    signal.signal(signal.SIGTERM, lambda *_: stop("stopped from outside"))
    with tempfile.TemporaryDirectory(prefix="zarvo-installer-") as temp:
        wine = Wine(Path(temp) / "prefix")
        try:
            booted = wine.run("wineboot", "-i")
            if booted.returncode != 0:
                stop(f"wineboot -i exited {booted.returncode}: {booted.stderr.decode(errors='replace')}")
            # With no screen: nothing it starts stays behind.
            wine.server_wait()
            env = wine.environment()
            for name in ("PROGRAMW6432", "LOCALAPPDATA", "PROGRAMDATA", "APPDATA"):
                if not env.get(name):
                    stop(f"wine's environment has no {name}")
            start_menu = r"Microsoft\Windows\Start Menu\Programs" + f"\\{APP_NAME}.lnk"
            machine = (f"{env['PROGRAMW6432']}\\Tavrin\\{APP_NAME}",
                       wine.unix(f"{env['PROGRAMDATA']}\\{start_menu}"), "HKLM")
            user = (f"{env['LOCALAPPDATA']}\\Programs\\Tavrin\\{APP_NAME}",
                    wine.unix(f"{env['APPDATA']}\\{start_menu}"), "HKCU")

            mode = "for every user"
            install(wine, mode, setup)
            quiet = check_installed(wine, mode, *machine, user[2], user[1], stage, version)
            check_runs(wine, mode, machine[0], version)
            if quiet:
                uninstall(wine, mode, quiet)
                check_removed(wine, mode, *machine)
                publisher = wine.unix(machine[0]).parent
                check(not publisher.exists(), f"{mode}: the empty folder {publisher.name} is left")

            mode = "for this user"
            left = wine.unix(machine[0]).exists()
            install(wine, mode, setup, "/CurrentUser")
            check_installed(wine, mode, *user, machine[2], machine[1], stage, version)
            mode = "for this user, updated"
            install(wine, mode, setup)
            quiet = check_installed(wine, mode, *user, machine[2], machine[1], stage, version)
            check(left or not wine.unix(machine[0]).exists(), f"{mode}: the update went to {machine[0]}")
            if quiet:
                neighbour = wine.unix(user[0]).parent / "Other" / "keep.txt"
                neighbour.parent.mkdir(parents=True)
                neighbour.write_text("another Tavrin program\n")
                uninstall(wine, mode, quiet)
                check_removed(wine, mode, *user)
                check(neighbour.is_file(), f"{mode}: the uninstaller removed {neighbour.parent.name}\\{neighbour.name} beside it")
        finally:
            wine.kill()

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print(f"{setup.name}: installed and uninstalled silently for every user and for one user, "
          "updated in place, and the installed zarvo-cli.exe ran")


if __name__ == "__main__":
    main()
