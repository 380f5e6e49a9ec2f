#!/usr/bin/python3
"""An outside client of the application server, written only from the protocol: it logs in,
opens the module object with its session ticket, submits a job package, records a status, and
reads the job back through the server's export command, checking that every value kept its kind.

usage: appserver_client.py --port PORT --server QMX_APPSERVER --platform DIR --password-file F
Prints "ok JOBID" and exits 0, or prints the mismatch and exits 1."""

import argparse
import datetime
import json
import socket
import struct
import subprocess
import sys

import msgpack

EXT_EMPTY, EXT_DATE, EXT_ARRAY = 1, 2, 3
PROG_ID = "ReportCounterS.dmReportCounter"


def date(days):
    return msgpack.ExtType(EXT_DATE, struct.pack(">d", days))


def array_from(low, cells):
    """An array whose first index is `low` (job package arrays start at 1)."""
    payload = msgpack.packb([[low], [low + len(cells) - 1], cells], use_bin_type=True)
    return msgpack.ExtType(EXT_ARRAY, payload)


def expected_json(value):
    """What the export command must show for a value packed by this client."""
    if isinstance(value, bool) or value is None or isinstance(value, (int, str)):
        return value
    if isinstance(value, float):
        return {"double": value}
    if isinstance(value, bytes):
        return {"narrow": value.decode("gbk"), "codepage": 936, "hex": value.hex()}
    if isinstance(value, list):
        return [expected_json(v) for v in value]
    if value.code == EXT_EMPTY:
        return {"empty": True}
    if value.code == EXT_DATE:
        days = struct.unpack(">d", value.data)[0]
        moment = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=days)
        text = moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%03d" % (moment.microsecond // 1000)
        return {"date": text, "days": days}
    lows, highs, cells = msgpack.unpackb(value.data, raw=False)
    return {"bounds": [[l, h] for l, h in zip(lows, highs)],
            "cells": [expected_json(c) for c in cells]}


def package():
    env = ["EXGR05", 12, 2, "DEMO", "0001", "DEMODB", date(45731.5), "EXGR05S.Class1", "R",
           2, date(45732.25), ""]
    captions = [["来源产品线", "cbo01"], ["单据种类", "cbo03"]]
    values = [["3", "3.全部"], "资料".encode("gbk")]
    extras = [msgpack.ExtType(EXT_EMPTY, b""), None, 1.5, True, -7]
    return [array_from(1, env), array_from(1, captions), array_from(1, values), extras]


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.unpacker = msgpack.Unpacker(raw=False, strict_map_key=False)
        self.next_id = 1

    def call(self, method, params):
        msgid = self.next_id
        self.next_id += 1
        self.sock.sendall(msgpack.packb([0, msgid, method, params], use_bin_type=True))
        while True:
            for message in self.unpacker:
                kind, answer_id, error, result = message
                if kind != 1 or answer_id != msgid:
                    raise RuntimeError("unexpected answer %r" % (message,))
                if error is not None:
                    raise RuntimeError("server error %r" % (error,))
                return result
            data = self.sock.recv(65536)
            if not data:
                raise RuntimeError("the server closed the connection")
            self.unpacker.feed(data)

    def invoke(self, name, *args):
        returned, after = self.call("invoke", [name, 0, list(args)])
        return returned, after


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--platform", required=True)
    parser.add_argument("--password-file", required=True)
    args = parser.parse_args()
    with open(args.password_file, encoding="utf-8") as f:
        password = f.readline().rstrip("\r\n")

    client = Client(args.port)
    ticket, user, company, _ = client.call("login", ["0001", "DEMO", password])
    if (user, company) != ("0001", "DEMO") or len(ticket) != 64:
        raise RuntimeError("login answered %r" % ([ticket, user, company],))
    if client.call("open", [PROG_ID, "0001", ticket]) is not None:
        raise RuntimeError("open answered a value")
    sent = package()
    job_id, after = client.invoke("Request", sent)
    if not (isinstance(job_id, str) and len(job_id) == 8 and job_id.isdigit()):
        raise RuntimeError("Request answered %r" % (job_id,))
    if msgpack.packb(after[0], use_bin_type=True) != msgpack.packb(sent, use_bin_type=True):
        raise RuntimeError("the package came back changed: %r" % (after[0],))
    client.invoke("UpdateStatus1", job_id, "完成; ", date(45732.5))

    exported = subprocess.run([args.server, "job", job_id, "--json", "--platform", args.platform],
                              check=True, capture_output=True).stdout
    job = json.loads(exported)
    checks = {"package": expected_json(sent), "report": "完成; ", "generationMode": 2,
              "runAt": "2025-03-16T06:00:00.000", "user": "0001", "module": "EXGR05"}
    checks["packageMsgpack"] = msgpack.packb(sent, use_bin_type=True).hex()
    for key, want in checks.items():
        if job.get(key) != want:
            print("%s: expected %r, exported %r" % (key, want, job.get(key)))
            return 1
    print("ok " + job_id)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:  # any failure is reported as a failed check
        print("failed: %s" % error)
        sys.exit(1)
