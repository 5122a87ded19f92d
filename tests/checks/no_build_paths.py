#!/usr/bin/env python3
"""Fails when a built program's read-only data names the source or the build folder: a program
installed on another machine must not carry the paths of the one that built it. Searches the
.rodata section in UTF-8 and in UTF-16 (QStringLiteral's form).

Usage: no_build_paths.py SOURCE_DIR BUILD_DIR PROGRAM...
"""
import subprocess
import sys
import tempfile
from pathlib import Path


def main():
    source, build, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
    folders = {str(Path(source).resolve()), str(Path(build).resolve())}
    failed = False
    with tempfile.TemporaryDirectory() as work:
        for program in programs:
            section = Path(work) / "rodata"
            subprocess.run(["objcopy", "-O", "binary", "--only-section=.rodata", program, str(section)], check=True)
            data = section.read_bytes()
            if not data:
                print(f"{program}: no .rodata section read")
                failed = True
            for folder in sorted(folders):
                for encoding in ("utf-8", "utf-16-le"):
                    if folder.encode(encoding) in data:
                        print(f"{program}: names {folder} ({encoding})")
                        failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
