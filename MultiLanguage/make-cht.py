#!/usr/bin/python3
"""Writes the traditional-Chinese packages (CHT, BIG5) from the simplified ones (CHS, GB2312).

The CHT packages hold the very texts that the conversion library makes of the CHS texts, so the
two never drift apart: run this after every change to a CHS package, with the library of a build.

    MultiLanguage/make-cht.py build/gen2/bin/Qmlanguage.so
"""
import ctypes
import html
import pathlib
import re
import sys

ATTRIBUTE = re.compile(r'(\s[A-Za-z_][\w.]*=")([^"]*)(")')


def main(library_path):
    library = ctypes.CDLL(library_path)
    library.GBtoBIG5.restype = ctypes.c_char_p
    library.GBtoBIG5.argtypes = [ctypes.c_char_p]
    folder = pathlib.Path(__file__).resolve().parent

    def to_big5(value):
        text = html.unescape(value)
        big5 = library.GBtoBIG5(text.encode("gbk"))
        return html.escape(big5.decode("cp950"), quote=True).replace("&#x27;", "'")

    for source in sorted((folder / "CHS").glob("*.Lng")):
        text = source.read_bytes().decode("gbk")
        text = text.replace('encoding="GB2312"', 'encoding="BIG5"', 1)
        lines = []
        for line in text.splitlines(keepends=True):
            if not line.lstrip().startswith("<?"):
                line = ATTRIBUTE.sub(lambda m: m.group(1) + to_big5(m.group(2)) + m.group(3), line)
            lines.append(line)
        target = folder / "CHT" / source.name
        target.parent.mkdir(exist_ok=True)
        target.write_bytes("".join(lines).encode("cp950"))
        print(target)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
