#!/usr/bin/python3
"""An outside reader of a job the application server stored: it opens the server's SQLite file
itself, decodes the job's package from its msgpack bytes (written only from the wire format)
and compares it element by element with what the job form showed.

usage: read_stored_package.py --database FILE --job ID --expected FILE
The expected file is JSON: {"environment": {"k": value, ...}, "captions": [[text, name], ...],
"values": [value, ...]}; a value is a text, a number, [code, text], or {"date": days} (within a
millisecond), or {"date": "any"} for any date. Narrow texts are read in code page 936.
Prints "ok" and exits 0, or prints each mismatch and exits 1."""

import argparse
import json
import sqlite3
import struct
import sys

import msgpack

EXT_EMPTY, EXT_DATE, EXT_ARRAY = 1, 2, 3


class Array:
    """An array with its own bounds: cells in row-major order."""

    def __init__(self, lows, highs, cells):
        self.lows, self.highs, self.cells = lows, highs, cells

    def element(self, k):
        return self.cells[k - self.lows[0]]


class Date:
    def __init__(self, days):
        self.days = days


def ext_hook(code, data):
    if code == EXT_EMPTY:
        return None
    if code == EXT_DATE:
        return Date(struct.unpack(">d", data)[0])
    if code == EXT_ARRAY:
        lows, highs, cells = msgpack.unpackb(data, raw=False, ext_hook=ext_hook)
        return Array(lows, highs, cells)
    raise ValueError("unknown extension type %d" % code)


def plain(value):
    """A decoded value in the form of the expected file."""
    if isinstance(value, bytes):
        return value.decode("gbk")
    if isinstance(value, Date):
        return {"date": value.days}
    if isinstance(value, Array):
        return [plain(c) for c in value.cells]
    if isinstance(value, list):
        return [plain(c) for c in value]
    return value


def same(want, got):
    if isinstance(want, dict) and "date" in want:
        return isinstance(got, dict) and "date" in got and (
            want["date"] == "any" or abs(want["date"] - got["date"]) < 1e-8)
    return want == got


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--database", required=True)
    parser.add_argument("--job", required=True)
    parser.add_argument("--expected", required=True)
    args = parser.parse_args()
    with open(args.expected, encoding="utf-8") as f:
        expected = json.load(f)
    db = sqlite3.connect("file:%s?mode=ro" % args.database, uri=True)
    row = db.execute("SELECT PACKAGE FROM JOBS WHERE JOB_NO=?", (int(args.job),)).fetchone()
    if row is None:
        print("there is no job %s" % args.job)
        return 1
    package = msgpack.unpackb(row[0], raw=False, ext_hook=ext_hook)
    environment, captions, values = package[0], package[1], package[2]
    mismatches = []
    for k, want in expected["environment"].items():
        got = plain(environment.element(int(k)))
        if not same(want, got):
            mismatches.append("environment %s: expected %r, stored %r" % (k, want, got))
    for name, array, wanted in (("caption", captions, expected["captions"]),
                                ("value", values, expected["values"])):
        if array.lows != [1] or array.highs != [len(wanted)]:
            mismatches.append("%ss: bounds %r..%r" % (name, array.lows, array.highs))
            continue
        for k, want in enumerate(wanted, start=1):
            got = plain(array.element(k))
            if not same(want, got):
                mismatches.append("%s %d: expected %r, stored %r" % (name, k, want, got))
    for line in mismatches:
        print(line)
    if mismatches:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:  # any failure is reported as a failed check
        print("failed: %s" % error)
        sys.exit(1)
