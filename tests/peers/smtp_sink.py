#!/usr/bin/python3
"""A mail server for the tests: accepts every mail on a free loopback port and keeps it.

usage: smtp_sink.py FILE [HOLD]

Prints the port it listens on as its first line, then appends each mail it receives to FILE
as one JSON line {"from": ..., "to": [...], "data": the message text}. Runs until killed.

With HOLD (a file name), a mail that names its recipient while HOLD exists is held there, its
sender left waiting, until HOLD is removed; each such recipient is printed as a line
"held ADDRESS" when the hold begins. A sender that goes away while held leaves no mail.
"""
import asyncio
import json
import os
import sys

from aiosmtpd.smtp import SMTP


class Keeper:
    def __init__(self, path, hold):
        self.path = path
        self.hold = hold

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.hold and os.path.exists(self.hold):
            print("held", address, flush=True)
            while os.path.exists(self.hold):
                await asyncio.sleep(0.02)
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        record = {
            "from": envelope.mail_from,
            "to": list(envelope.rcpt_tos),
            "data": envelope.content.decode("utf-8", "replace"),
        }
        with open(self.path, "a", encoding="utf-8") as out:
            out.write(json.dumps(record, ensure_ascii=False) + "\n")
        return "250 Message accepted"


async def main(path, hold):
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(Keeper(path, hold)), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None))
