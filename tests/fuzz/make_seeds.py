#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets that are text or simple bytes.
The seeds of dats, firmware_file and received_project are files the
programs made (bx.dats of the plug-ins' default blocks, braxo-cli firmware
make, projects progsim --dump received, prefixed with the target's mode byte)."""
import os
import struct
import sys

root = os.path.dirname(os.path.abspath(__file__))
data = os.path.join(root, "..", "..", "data")


def put(target, name, content):
    d = os.path.join(root, "corpus", target)
    os.makedirs(d, exist_ok=True)
    if isinstance(content, str):
        content = content.encode("utf-8")
    with open(os.path.join(d, name), "wb") as f:
        f.write(content)


def hex_record(kind, address, payload):
    body = bytes([len(payload), (address >> 8) & 0xFF, address & 0xFF, kind]) + payload
    return ":" + body.hex().upper() + "%02X" % ((-sum(body)) & 0xFF)


def s_record(kind, address, payload, width):
    body = bytes([width + len(payload) + 1]) + address.to_bytes(width, "big") + payload
    return "S%d" % kind + body.hex().upper() + "%02X" % (~sum(body) & 0xFF)


# Intel HEX
hex_lines = [hex_record(0, 0, bytes(range(16))), hex_record(0, 0x10, bytes(range(16, 24))),
             hex_record(4, 0, b"\x08\x00"), hex_record(0, 0x6000, b"\xAA" * 16),
             hex_record(2, 0, b"\x10\x00"), hex_record(0, 0xFFF8, bytes(8)),
             hex_record(1, 0, b"")]
put("intel_hex", "linear_and_segment.hex", "\r\n".join(hex_lines) + "\r\n")
put("intel_hex", "lf_only.hex", "\n".join([hex_record(0, 0x100, b"\x01\x02\x03"),
                                             hex_record(1, 0, b"")]) + "\n")
put("intel_hex", "bad_checksum.hex", ":0100000000FE\r\n:00000001FF\r\n")
put("intel_hex", "no_end.hex", hex_record(0, 0, b"\x55") + "\r\n")
with open(os.path.join(data, "samples", "app.hex"), "rb") as f:
    put("intel_hex", "app.hex", f.read())

# S-records
put("srecord", "s19.s19", "\r\n".join([s_record(0, 0, b"HDR", 2), s_record(1, 0x1000, bytes(range(16)), 2),
                                        s_record(1, 0x1010, b"\xFF\xEE", 2), s_record(9, 0x1000, b"", 2)]) + "\r\n")
put("srecord", "s28.mot", "\n".join([s_record(2, 0x123456, bytes(range(32, 48)), 3),
                                      s_record(8, 0, b"", 3)]) + "\n")
put("srecord", "s37.mot", "\r".join([s_record(3, 0xFFFFFFF0, bytes(16), 4),
                                      s_record(7, 0, b"", 4)]) + "\r")
put("srecord", "bad.s19", "S1130000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\r\nS9030000FC\r\n")

# Raw binaries: four address bytes (little-endian), then the file
put("raw_binary", "at_8000", struct.pack("<I", 0x8000) + bytes(range(64)))
put("raw_binary", "at_top", struct.pack("<I", 0xFFFFFFF0) + bytes(32))
put("raw_binary", "empty", struct.pack("<I", 0))

# bxchip.cps: the first records of the sample database, and odd ones
with open(os.path.join(data, "bxchip.cps"), "rb") as f:
    cps = f.read()
records = cps.split(b"]")
put("chip_database", "sample_head.cps", b"]".join(records[:6]) + b"]\r\n")
put("chip_database", "unclosed.cps", b"[\r\nSERIES:78K0<32>\r\nMODULE:X\r\n")
put("chip_database", "gbk.cps", "[\r\nSERIES:78K0<32>\r\nSUBSERIES:Kx2<33>\r\nMODULE:UPD78F0500\r\n"
    "ROOM:<1>{0|0|1fff}\r\nPORTDEF:<0>\r\nBLOCKCOUNT:<8>\r\nBLOCKSIZE:<1024>\r\n"
    "NOTE:(闪存)\r\n]\r\n".encode("gbk"))

# bx.ini
with open(os.path.join(data, "bx.ini"), "rb") as f:
    ini = f.read()
put("settings_file", "sample.ini", ini)
put("settings_file", "gbk.ini", "START\r\nREMOSTEADDRESS=[10.0.0.1]\r\nCUSTOMERNAME=[车间]\r\n"
    "SERIES_NAME(\"Dorwin.dll\", 33, \"78F05\", \"78K0\", \"Kx2\", 0)\r\n".encode("gbk"))
put("settings_file", "no_start.ini", "SERIES_NAME(\"Dorwin.dll\", 33, \"78F05\", \"78K0\", \"Kx2\", 0)\n")

# .prm / .pr5: first byte 0 for .prm, 1 for .pr5
samples = os.path.join(data, "samples")
for name in sorted(os.listdir(samples)):
    path = os.path.join(samples, name)
    if name.endswith(".prm") or name.endswith(".pr5"):
        with open(path, "rb") as f:
            put("model_import", name, (b"\x00" if name.endswith(".prm") else b"\x01") + f.read())


# Simulated programmer: length-prefixed host messages
def msg(b):
    return bytes([len(b)]) + b


def command(cmd, param, extra=0):
    return struct.pack("<HHHH", 8, cmd, param, extra)


put("programmer_messages", "info", msg(command(2, 192)) + msg(command(2, 191)))
put("programmer_messages", "download",
    msg(command(1, 196)) + msg(struct.pack(">I", 40)) + msg(bytes(range(40))) + msg(command(1, 249)))
put("programmer_messages", "huge_size", msg(command(1, 196)) + msg(b"\xFF\xFF\xFF\xFF") + msg(b"\x01\x02"))
put("programmer_messages", "update", msg(command(19, 0)) + msg(command(1, 187)) + msg(struct.pack(">I", 0)) +
    msg(command(1, 249)))

# Link replies: first byte the procedure (0 download, 1 block send, 2 receive, 3 command)
ready = command(1, 253, 2048)
put("link_replies", "download_ok", b"\x00" + msg(ready) + msg(ready) + msg(ready) + msg(command(1, 249)))
put("link_replies", "download_resend", b"\x00" + msg(ready) + msg(command(1, 250, 64)) + msg(ready))


def block(code, payload, counter, length=None):
    n = 12 + len(payload) if length is None else length
    return struct.pack("<HHHHI", n, 6, code, len(payload), counter) + payload


put("link_replies", "block_send", b"\x01" + msg(block(253, b"", 4)[:12]) + msg(struct.pack("<HHHHI", 12, 6, 253, 1036, 4)))
put("link_replies", "receive", b"\x02" + msg(block(238, struct.pack("<I", 8), 0)) +
    msg(block(238, bytes(8), 8)) + msg(block(249, b"", 8)))
put("link_replies", "command", b"\x03" + msg(command(2, 192)))


# Peer datagrams: u16 length, command, code, payload length (LE), payload
def peer(command, code, payload=b""):
    return struct.pack("<HHHH", 8 + len(payload), command, code, len(payload)) + payload


put("peer_messages", "search_request", peer(20, 186))
put("peer_messages", "search_reply", peer(20, 185, "工位 3".encode("gbk") + b"\0"))
put("peer_messages", "programmer_list", peer(23, 181, struct.pack(">I", 2) + bytes(range(32))))
put("peer_messages", "choice", peer(23, 253, struct.pack(">I", 1)))
put("peer_messages", "info", peer(27, 253, bytes(84)))
put("peer_messages", "log_text", peer(12, 253, "@255000000下载失败!!".encode("gbk") + b"\0"))
put("peer_messages", "verdict", peer(6, 199))


# Bus answers: the command asked, following flag and counter, the answer
# (length, address, command, check byte, payload)
def bus_answer(command, payload):
    return bytes([4 + len(payload), 3, command, 0]) + payload


put("bus_answers", "status", bytes([3, 0x85]) + bus_answer(3, bytes([6, 50, 12, 0])))
put("bus_answers", "start", bytes([2, 0x00]) + bus_answer(2, bytes([5, 0])))
put("bus_answers", "config", bytes([4, 0x00]) + bus_answer(4, b"UPD78F0500\0" + bytes(8)))
put("bus_answers", "file_name", bytes([5, 0x00]) + bus_answer(5, "app程序.hex".encode("gbk") + b"\0"))
put("bus_answers", "sum", bytes([11, 0x00]) + bus_answer(11, bytes([0x12, 0x34, 0, 0])))
put("bus_answers", "short", bytes([3, 0x81]) + bytes([2, 3]))
