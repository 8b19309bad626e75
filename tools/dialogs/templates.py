#!/usr/bin/env python3
"""Compiles localization/dialogs.rc with the MinGW resource compiler and
writes each dialog template it holds, as the compiled bytes Windows keeps,
to localization/dialogs/<id>.dlg: the localization library on Linux embeds
those files, so that both libraries carry the same templates.

    tools/dialogs/templates.py            # write the .dlg files
    tools/dialogs/templates.py --check    # exit 1 when a file differs

Options: --windres PROGRAM (default i686-w64-mingw32-windres), --out DIR.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RT_DIALOG = 5


def read_name(data, offset):
    """A type or name field of a .res header: 0xFFFF and a number, or a
    zero-terminated UTF-16 string. Returns (value, next offset)."""
    (first,) = struct.unpack_from("<H", data, offset)
    if first == 0xFFFF:
        (number,) = struct.unpack_from("<H", data, offset + 2)
        return number, offset + 4
    end = offset
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def dialog_templates(res):
    """(id, bytes) of every RT_DIALOG entry of a .res file."""
    offset = 0
    found = []
    while offset + 8 <= len(res):
        data_size, header_size = struct.unpack_from("<II", res, offset)
        kind, next_field = read_name(res, offset + 8)
        name, _ = read_name(res, next_field)
        start = offset + header_size
        if kind == RT_DIALOG and isinstance(name, int):
            found.append((name, res[start:start + data_size]))
        offset = start + data_size
        offset = (offset + 3) & ~3
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--windres", default="i686-w64-mingw32-windres")
    parser.add_argument("--out", default=os.path.join(ROOT, "localization", "dialogs"))
    args = parser.parse_args()
    script = os.path.join(ROOT, "localization", "dialogs.rc")
    with tempfile.TemporaryDirectory() as scratch:
        res_path = os.path.join(scratch, "dialogs.res")
        subprocess.run([args.windres, "-I", os.path.join(ROOT, "src"), "-O", "res", "-o", res_path, script],
                       check=True, cwd=os.path.dirname(script))
        with open(res_path, "rb") as f:
            templates = dialog_templates(f.read())
    if not templates:
        print("no dialog template in " + script, file=sys.stderr)
        return 1
    differing = []
    for number, data in templates:
        path = os.path.join(args.out, "%d.dlg" % number)
        if args.check:
            try:
                with open(path, "rb") as f:
                    if f.read() == data:
                        continue
            except OSError:
                pass
            differing.append(path)
        else:
            os.makedirs(args.out, exist_ok=True)
            temporary = path + ".new"
            with open(temporary, "wb") as f:
                f.write(data)
            os.replace(temporary, path)
            print("wrote %s (%d bytes)" % (path, len(data)))
    if differing:
        print("not the templates of %s (run tools/dialogs/templates.py): %s" % (script, ", ".join(differing)),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
