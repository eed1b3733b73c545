#!/usr/bin/env python3
"""Boots an image under QEMU (SeaBIOS and its VGA BIOS, the standard VGA) and answers the
loader's announced waits: at each "@vcboot wait ..." or "@vcboot closed NAME" line on port 0xE9
it takes a screendump over QMP where asked, then presses Enter. Exits with QEMU's status
((code << 1) | 1 for the loader's exit code), 124 when the run outlasts --timeout, or 125
when talking to QEMU failed."""
import argparse
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

ANNOUNCE = "@vcboot "
TIMED_OUT = 124
FAILED = 125


class Qmp:
    def __init__(self, path, deadline):
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.01)
        self.buffer = b""
        self.reply()  # the greeting
        self.command("qmp_capabilities")

    def reply(self):
        while True:
            while b"\n" not in self.buffer:
                data = self.sock.recv(65536)
                if not data:
                    raise ConnectionError("QMP closed")
                self.buffer += data
            line, self.buffer = self.buffer.split(b"\n", 1)
            message = json.loads(line)
            if "event" not in message:
                return message

    def command(self, name, **arguments):
        request = {"execute": name}
        if arguments:
            request["arguments"] = arguments
        self.sock.sendall(json.dumps(request).encode() + b"\n")
        message = self.reply()
        if "error" in message:
            raise RuntimeError(f"QMP {name}: {message['error'].get('desc', message)}")
        return message.get("return")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--image", required=True)
    parser.add_argument("--data", help="the data disk, the second hard disk")
    parser.add_argument("--debugcon", required=True, help="where port 0xE9 goes")
    parser.add_argument("--screens", help="folder of the screendumps, run-N-K.png")
    parser.add_argument("--screen-at", action="append", default=[],
                        help="take a screendump at a wait ('wait') or at the close of an output "
                             "whose name ends so (e.g. CELLS.BIN); repeatable")
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--window", action="store_true", help="show QEMU's window")
    parser.add_argument("--qemu", default=os.environ.get("QEMU", "qemu-system-i386"))
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vgacell-qmp.")
    sock = os.path.join(work, "qmp.sock")
    command = [args.qemu, "-machine", "pc,accel=tcg", "-m", "16", "-vga", "std",
               "-display", "default" if args.window else "none",
               "-drive", f"file={args.image},format=raw,if=ide,index=0",
               "-boot", "c", "-nic", "none", "-serial", "none", "-parallel", "none",
               "-debugcon", f"file:{args.debugcon}",
               "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
               "-no-reboot", "-monitor", "none",
               "-qmp", f"unix:{sock},server=on,wait=off"]
    if args.data:
        command[command.index("-boot"):command.index("-boot")] = [
            "-drive", f"file={args.data},format=raw,if=ide,index=1"]
    open(args.debugcon, "wb").close()
    started = time.monotonic()
    deadline = started + args.timeout
    qemu = subprocess.Popen(command)
    status = None
    try:
        qmp = Qmp(sock, deadline)
        run, shots, seen = "0", 0, b""
        with open(args.debugcon, "rb") as console:
            while True:
                chunk = console.read()
                if chunk:
                    seen += chunk
                    *lines, seen = seen.split(b"\n")
                    for raw in lines:
                        line = raw.decode("latin-1")
                        if not line.startswith(ANNOUNCE):
                            continue
                        words = line[len(ANNOUNCE):].split()
                        if words[:1] == ["run"] and len(words) > 1:
                            run, shots = words[1], 0
                        elif words[:1] in (["wait"], ["closed"]):
                            wanted = (words[0] == "wait" and "wait" in args.screen_at) or (
                                words[0] == "closed" and len(words) > 1 and any(
                                    words[1].endswith(end) for end in args.screen_at
                                    if end != "wait"))
                            if wanted and args.screens:
                                shots += 1
                                name = os.path.join(os.path.abspath(args.screens),
                                                    f"run-{run}-{shots}.png")
                                qmp.command("screendump", filename=name, format="png")
                            qmp.command("send-key", keys=[{"type": "qcode", "data": "ret"}])
                    continue
                status = qemu.poll()
                if status is not None:
                    break
                if time.monotonic() > deadline:
                    break
                time.sleep(0.005)
    except (ConnectionError, OSError, RuntimeError) as problem:
        if qemu.poll() is None:
            print(f"qemu_run: {problem}", file=sys.stderr)
            status = FAILED
    finally:
        if qemu.poll() is None:
            if status is None:
                print(f"qemu_run: no end within {args.timeout:g} s", file=sys.stderr)
                status = TIMED_OUT
            qemu.kill()
            qemu.wait()
        elif status is None:
            status = qemu.wait()
        try:
            os.remove(sock)
        except OSError:
            pass
        os.rmdir(work)
    return status


if __name__ == "__main__":
    sys.exit(main())
