#!/usr/bin/env python3
"""Runs the benchmarks of a build tree and reports them: one table on standard output and the
same figures in results.json.

    bench/run.py BUILD_DIR [--runs N] [--out DIR] [--quick]

Every benchmark runs N times (after one warm-up run that is not counted). Each figure is given as
median, min and max over the runs; every figure that depends on the machine also has a ratio
against a baseline measured in the same run, paired run by run, since these machines are shared
and noisy. --quick runs small sizes once: it checks that everything works, its figures mean little.
"""

import argparse
import datetime
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BENCH_DIR = Path(__file__).resolve().parent
# dfu-util's output replayed; for the benchmarks without the device's pace (ZARVO_REPLAY_BARS).
UTILITY = BENCH_DIR.parent / "tests" / "fixtures" / "dfu-util-replay.sh"
MIB = 1 << 20
# Each micro-benchmark's baseline: the least any code doing the same job must spend.
MICRO_BASELINES = {
    "BM_DfuRun/read:0": "BM_FindLineEnds/read:0",
    "BM_DfuRun/read:65536": "BM_FindLineEnds/read:65536",
    "BM_HolderPublish": "BM_BareSignal",
    "BM_DarkSchemeFromSeed": "BM_HctFromArgb",
}


class Bench:
    def __init__(self, build, out, runs, quick):
        self.build = build
        self.out = out
        self.runs = runs
        self.quick = quick
        self.results = {}  # benchmark -> figure -> {"unit", "samples"}
        self.work = Path(tempfile.mkdtemp(prefix="zarvo-bench-", dir=out))
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_QUICK_BACKEND="software",
                        TMPDIR=str(self.work), XDG_RUNTIME_DIR=str(self.work))

    def record(self, benchmark, figure, unit, value):
        entry = self.results.setdefault(benchmark, {}).setdefault(figure, {"unit": unit, "samples": []})
        entry["samples"].append(value)

    def repeat(self, one_run):
        """One uncounted warm-up run, then the counted ones."""
        one_run(counted=False)
        for _ in range(self.runs):
            one_run(counted=True)

    def report_file(self, name):
        return self.work / name

    # -- start-up ----------------------------------------------------------------------------

    def start_once(self, program):
        report = self.report_file("startup.json")
        report.unlink(missing_ok=True)
        env = dict(self.env, ZARVO_STARTUP_REPORT=str(report))
        launched = time.monotonic_ns()
        subprocess.run([str(program)], cwd=self.build, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=120)
        figures = json.loads(report.read_text())
        return (figures["first_frame_ns"] - launched) / 1e6, figures["peak_rss_kib"] / 1024

    def startup(self):
        def one_run(counted):
            # Alternated, so that both meet the same load.
            floor_ms, floor_mib = self.start_once(self.build / "bench" / "zarvo-bench-floor")
            app_ms, app_mib = self.start_once(self.build / "zarvo-updater")
            if counted:
                self.record("startup", "floor first frame", "ms", floor_ms)
                self.record("startup", "app first frame", "ms", app_ms)
                self.record("startup", "app / floor first frame", "ratio", app_ms / floor_ms)
                self.record("startup", "floor peak memory", "MiB", floor_mib)
                self.record("startup", "app peak memory after first search", "MiB", app_mib)
                self.record("startup", "app / floor peak memory", "ratio", app_mib / floor_mib)
        self.repeat(one_run)

    # -- the whole update, the download's memory, the progress flood --------------------------

    def server(self, size, notes=None):
        """The benchmark server with a firmware file of `size` bytes and, when `notes` gives
        (size, shape), release notes of that size and shape."""
        ca = self.work / "ca.pem"
        arguments = [str(self.build / "bench" / "zarvo-bench-server"), str(size), str(ca)]
        if notes:
            arguments += [str(notes[0]), notes[1]]
        process = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        url = process.stdout.readline().strip()
        if not url.startswith("https://"):
            process.kill()
            raise RuntimeError("the benchmark server did not start")
        return process, url, ca

    def utility_env(self, lines, timing):
        """The replayed utility writes `lines` progress bars (half of them erasing) as fast as it
        can, and its own run time into `timing`."""
        return dict(self.env, ZARVO_REPLAY_BARS=str(lines // 2), ZARVO_REPLAY_TIMING=str(timing))

    def update_once(self, url, ca, lines, outcome="complete", extra_env=None):
        report = self.report_file("update.json")
        timing = self.report_file("utility-timing")
        report.unlink(missing_ok=True)
        env = dict(self.utility_env(lines, timing), **(extra_env or {}))
        subprocess.run([str(self.build / "bench" / "zarvo-bench-update"), url, str(ca), str(UTILITY), str(report)],
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=900)
        figures = json.loads(report.read_text())
        if figures["outcome"] != outcome:
            raise RuntimeError(f"the update ended with {figures['outcome']}, not {outcome}")
        if timing.exists():
            figures["utility_ms"] = int(timing.read_text()) / 1e6
            timing.unlink()
        return figures

    def utility_alone(self, firmware, lines):
        """The utility writing to /dev/null: its wall time from outside and its own run time."""
        timing = self.report_file("utility-timing")
        env = self.utility_env(lines, timing)
        started = time.perf_counter()
        subprocess.run([str(UTILITY), "-D", str(firmware)], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        wall_ms = (time.perf_counter() - started) * 1e3
        return wall_ms, int(timing.read_text()) / 1e6

    def utility_into_pipe(self, firmware, lines):
        """The utility's own run time when a reader that does nothing drains its pipe."""
        timing = self.report_file("utility-timing")
        env = self.utility_env(lines, timing)
        utility = subprocess.Popen([str(UTILITY), "-D", str(firmware)], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        subprocess.run(["cat"], stdin=utility.stdout, stdout=subprocess.DEVNULL, check=True)
        utility.stdout.close()
        if utility.wait() != 0:
            raise RuntimeError("the utility failed")
        return int(timing.read_text()) / 1e6

    def curl_once(self, url, ca, target):
        started = time.perf_counter()
        subprocess.run(["curl", "--silent", "--fail", "--cacert", str(ca), "--output", str(target),
                        url + "/files/firmware/Zarvo.dfu"], check=True, timeout=600)
        return (time.perf_counter() - started) * 1e3

    def update(self):
        # The largest firmware file the firmware check lets through.
        size = 2 * MIB
        lines = 400
        server, url, ca = self.server(size)
        firmware = self.work / "curl-Zarvo.dfu"
        try:
            def one_run(counted):
                curl_ms = self.curl_once(url, ca, firmware)
                utility_ms, _ = self.utility_alone(firmware, lines)
                whole = self.update_once(url, ca, lines)
                parts_ms = curl_ms + utility_ms
                if counted:
                    self.record("update", "curl download", "ms", curl_ms)
                    self.record("update", "utility alone", "ms", utility_ms)
                    self.record("update", "whole update in the app", "ms", whole["update_ms"])
                    self.record("update", "app download", "ms", whole["download_ms"])
                    self.record("update", "overhead over the parts", "ms", whole["update_ms"] - parts_ms)
                    self.record("update", "whole / parts", "ratio", whole["update_ms"] / parts_ms)
            self.repeat(one_run)
        finally:
            server.kill()
            firmware.unlink(missing_ok=True)

    def restart(self):
        """From "Yes, update!" to the utility's first line, the real waits in between, for a Zarvo
        whose boot loader comes up half a second after the restart request."""
        server, url, ca = self.server(64 * 1024)
        try:
            def one_run(counted):
                whole = self.update_once(url, ca, 40, extra_env={"ZARVO_BENCH_RESTART_MS": "500"})
                if counted:
                    self.record("restart", "Yes, update! to the utility's start", "ms", whole["utility_start_ms"])
                    self.record("restart", "download's end to the utility's start", "ms",
                                whole["utility_start_ms"] - whole["download_ms"])
            self.repeat(one_run)
        finally:
            server.kill()

    def many(self):
        """update --all over N Zarvos waiting in their boot loaders, against N runs of one update:
        zarvo-cli as it is (the test bed: only the devices are faked), the replayed utility."""
        server, url, ca = self.server(2 * MIB)
        work = Path(tempfile.mkdtemp(prefix="many-", dir=self.work))
        (work / "assets" / "util").mkdir(parents=True)
        shutil.copy(UTILITY, work / "assets" / "util" / "dfu-util-linux")
        testbed = self.build / "tests" / "zarvo-cli-testbed"

        def cli(devices, *arguments):
            env = dict(self.utility_env(40, self.report_file("utility-timing")), ZARVO_TESTBED_DEVICE=f"bootloaders:{devices}",
                       ZARVO_TESTBED_SERVER=url, ZARVO_TESTBED_CA=str(ca))
            started = time.perf_counter()
            subprocess.run([str(testbed), "update", "--yes", *arguments], cwd=work, env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True, timeout=600)
            return (time.perf_counter() - started) * 1e3
        try:
            for count in (1, 2) if self.quick else (1, 2, 4):
                def one_run(counted):
                    # Alternated, so that both meet the same load.
                    all_ms = cli(count, "--all")
                    singles_ms = sum(cli(count, "--dfu-path", f"1-{port}") for port in range(1, count + 1))
                    if counted:
                        self.record("many", f"update --all, {count} Zarvos", "ms", all_ms)
                        self.record("many", f"{count} x update", "ms", singles_ms)
                        self.record("many", f"--all / singles, {count} Zarvos", "ratio", all_ms / singles_ms)
                self.repeat(one_run)
        finally:
            server.kill()
            shutil.rmtree(work, ignore_errors=True)

    def download_memory(self):
        # Far larger than any firmware: the whole file is downloaded, then refused by its size.
        size = 32 * MIB if self.quick else 512 * MIB
        server, url, ca = self.server(size)
        try:
            def one_run(counted):
                whole = self.update_once(url, ca, 400, outcome="ErrorType.noInternet")
                if counted:
                    grown = (whole["peak_rss_kib"] - whole["idle_rss_kib"]) / 1024
                    self.record("download memory", "idle before the update", "MiB", whole["idle_rss_kib"] / 1024)
                    self.record("download memory", "peak while updating, over idle", "MiB", grown)
                    self.record("download memory", "growth / file size", "ratio", grown / (size / MIB))
                    self.record("download memory", "download", "ms", whole["download_ms"])
            self.repeat(one_run)
        finally:
            server.kill()

    def flood(self):
        lines = 20_000 if self.quick else 200_000
        server, url, ca = self.server(MIB)
        firmware = self.work / "flood-Zarvo.dfu"
        firmware.write_bytes(bytes(MIB))
        try:
            def one_run(counted):
                _, alone_ms = self.utility_alone(firmware, lines)
                piped_ms = self.utility_into_pipe(firmware, lines)
                whole = self.update_once(url, ca, lines)
                if counted:
                    self.record("progress flood", "utility alone, to /dev/null", "ms", alone_ms)
                    self.record("progress flood", "utility into a pipe read by cat", "ms", piped_ms)
                    self.record("progress flood", "utility read by the app", "ms", whole["utility_ms"])
                    self.record("progress flood", "read by the app / alone", "ratio", whole["utility_ms"] / alone_ms)
                    self.record("progress flood", "read by the app / read by cat", "ratio",
                                whole["utility_ms"] / piped_ms)
                    self.record("progress flood", "longest gap between frames", "ms", whole["longest_frame_gap_ms"])
                    self.record("progress flood", "frames while flashing", "count", whole["frames_while_flashing"])
                    self.record("progress flood", "lines handled", "lines/s",
                                whole["statuses_while_flashing"] / (whole["flash_ms"] / 1e3))
            self.repeat(one_run)
        finally:
            server.kill()
            firmware.unlink(missing_ok=True)

    # -- release notes ------------------------------------------------------------------------

    def notes_once(self, url, ca, settle_ms, deadline_ms):
        """One tap on "Release Notes" in the application; its figures (see bench/notes/main.cpp)."""
        report = self.report_file("notes.json")
        report.unlink(missing_ok=True)
        run = subprocess.run([str(self.build / "bench" / "zarvo-bench-notes"), url, str(ca), str(report), str(settle_ms),
                              str(deadline_ms)], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             timeout=deadline_ms / 1000 + 120)
        # A program that dies on the way (killed by a signal) leaves its figures of up to 200 ms before.
        if run.returncode > 0 or (run.returncode < 0 and not report.exists()):
            raise subprocess.CalledProcessError(run.returncode, run.args)
        figures = json.loads(report.read_text())
        figures["died"] = run.returncode < 0
        return figures

    def notes_memory(self):
        # Lines of text, far more than anyone writes: the release notes of a misbehaving server.
        size = 16 * MIB if self.quick else 200_000_000
        server, url, ca = self.server(0, (size, "lines"))
        try:
            def one_run(counted):
                figures = self.notes_once(url, ca, 1000, 60_000 if self.quick else 300_000)
                if counted:
                    idle = figures["idle_rss_kib"]
                    self.record("notes memory", "idle before the tap", "MiB", idle / 1024)
                    self.record("notes memory", "peak over idle when the reply ended", "MiB",
                                (figures["peak_at_transfer_end_kib"] - idle) / 1024)
                    self.record("notes memory", "peak over idle until the end", "MiB",
                                (figures["peak_rss_kib"] - idle) / 1024)
                    self.record("notes memory", "reply ended after", "ms", figures["transfer_ms"])
                    self.record("notes memory", "text shown after", "ms", figures["shown_ms"])
                    self.record("notes memory", "text shown", "yes=1", int(figures["text_shown"]))
                    self.record("notes memory", "run ended by itself", "yes=1", int(figures["completed"]))
                    self.record("notes memory", "program died", "yes=1", int(figures["died"]))
            self.repeat(one_run)
        finally:
            server.kill()

    def notes_line(self):
        # One line without white space: the worst case for wrapping.
        size = MIB if self.quick else 5_000_000
        server, url, ca = self.server(0, (size, "one-line"))
        try:
            def one_run(counted):
                figures = self.notes_once(url, ca, 1500, 60_000 if self.quick else 900_000)
                if counted:
                    gap = figures["longest_frame_gap_ms"]
                    idle_gap = figures["idle_frame_gap_ms"]
                    self.record("notes line", "longest gap between frames", "ms", gap)
                    self.record("notes line", "longest gap between frames before the tap", "ms", idle_gap)
                    self.record("notes line", "longest gap / before the tap", "ratio", gap / idle_gap)
                    # Processor time of the user-interface thread between two frames: what the load
                    # of a shared machine does not stretch.
                    self.record("notes line", "longest frame's processor time", "ms", figures["longest_frame_cpu_ms"])
                    self.record("notes line", "longest frame's processor time before the tap", "ms",
                                figures["idle_frame_cpu_ms"])
                    self.record("notes line", "text shown after", "ms", figures["shown_ms"])
                    self.record("notes line", "characters shown", "count", figures["text_chars"])
                    self.record("notes line", "frames", "count", figures["frames"])
                    self.record("notes line", "run ended by itself", "yes=1", int(figures["completed"]))
                    self.record("notes line", "program died", "yes=1", int(figures["died"]))
            self.repeat(one_run)
        finally:
            server.kill()

    # -- micro-benchmarks --------------------------------------------------------------------

    def micro(self):
        output = self.report_file("micro.json")
        repetitions = 1 if self.quick else self.runs
        arguments = [str(self.build / "bench" / "zarvo-micro-bench"), "--benchmark_format=json",
                     f"--benchmark_out={output}", "--benchmark_out_format=json",
                     f"--benchmark_repetitions={repetitions}"]
        if self.quick:
            arguments.append("--benchmark_min_time=0.01")
        subprocess.run(arguments, env=self.env, stdout=subprocess.DEVNULL, check=True, timeout=1800)
        times = {}  # name -> one time per repetition, in order
        for entry in json.loads(output.read_text())["benchmarks"]:
            if entry.get("run_type") == "aggregate":
                continue
            name = entry.get("run_name", entry["name"])
            scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
            times.setdefault(name, []).append(entry["real_time"] * scale)
            self.record("micro", name, "ns", entry["real_time"] * scale)
            if "items_per_second" in entry:
                self.record("micro", name + " items", "items/s", entry["items_per_second"])
        for name, baseline in MICRO_BASELINES.items():
            for measured, base in zip(times.get(name, []), times.get(baseline, [])):
                self.record("micro", f"{name} / {baseline}", "ratio", measured / base)

    # -- report ------------------------------------------------------------------------------

    def summary(self):
        table = {}
        for benchmark, figures in self.results.items():
            for figure, entry in figures.items():
                samples = entry["samples"]
                table.setdefault(benchmark, {})[figure] = {
                    "unit": entry["unit"], "median": statistics.median(samples),
                    "min": min(samples), "max": max(samples), "samples": samples}
        return table

    def write(self, table):
        qt = subprocess.run(["qtpaths6", "--qt-version"], capture_output=True, text=True).stdout.strip() \
            if shutil.which("qtpaths6") else ""
        machine = {"host": platform.node(), "cpu": cpu_model(), "cores": os.cpu_count(),
                   "memory_gib": round(memory_kib() / MIB, 1), "kernel": platform.release(), "qt": qt}
        results = {"date": datetime.datetime.now().isoformat(timespec="seconds"), "machine": machine,
                   "runs": self.runs, "quick": self.quick, "benchmarks": table}
        (self.out / "results.json").write_text(json.dumps(results, indent=2) + "\n")
        return machine

    def print_table(self, table, machine):
        print(f"{machine['cpu']}, {machine['cores']} cores, {machine['memory_gib']} GiB; "
              f"{self.runs} run(s) each")
        width = max(len(f) for figures in table.values() for f in figures) + 2
        print(f"{'benchmark':<16}{'figure':<{width}}{'median':>14}{'min':>14}{'max':>14}  unit")
        for benchmark, figures in table.items():
            for figure, entry in figures.items():
                print(f"{benchmark:<16}{figure:<{width}}{number(entry['median']):>14}"
                      f"{number(entry['min']):>14}{number(entry['max']):>14}  {entry['unit']}")


def number(value):
    if abs(value) >= 1e5:
        return f"{value:,.0f}"
    return f"{value:.3f}" if abs(value) < 10 else f"{value:.1f}"


def cpu_model():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor()


def memory_kib():
    for line in Path("/proc/meminfo").read_text().splitlines():
        if line.startswith("MemTotal:"):
            return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", type=Path, help="a build tree with the application and bench/")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--out", type=Path, help="where results.json goes (default: BUILD/bench)")
    parser.add_argument("--quick", action="store_true", help="small sizes, one run: a check, not a measurement")
    parser.add_argument("--only", nargs="*", help="run only these: startup update restart many download-memory flood notes-memory notes-line micro")
    options = parser.parse_args()
    build = options.build.resolve()
    out = (options.out or build / "bench").resolve()
    out.mkdir(parents=True, exist_ok=True)
    runs = 1 if options.quick else max(1, options.runs)

    bench = Bench(build, out, runs, options.quick)
    steps = {"startup": bench.startup, "update": bench.update, "restart": bench.restart, "many": bench.many,
             "download-memory": bench.download_memory,
             "flood": bench.flood, "notes-memory": bench.notes_memory, "notes-line": bench.notes_line,
             "micro": bench.micro}
    try:
        for name, step in steps.items():
            if options.only and name not in options.only:
                continue
            print(f"running {name}...", file=sys.stderr, flush=True)
            step()
    finally:
        shutil.rmtree(bench.work, ignore_errors=True)
    table = bench.summary()
    machine = bench.write(table)
    bench.print_table(table, machine)
    print(f"\nwritten to {out / 'results.json'}")


if __name__ == "__main__":
    main()
