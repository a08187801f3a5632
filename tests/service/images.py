"""Image fixtures of the file tests: a small fixed JPEG, PNGs of any size written with zlib, and
the size of a JPEG read from its frame header."""
import base64
import struct
import zlib

# 96 x 64 baseline JPEG (a red-to-blue gradient).
TINY_JPEG = base64.b64decode(
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAA0JCgsKCA0LCgsODg0PEyAVExISEyccHhcgLikxMC4pLSwzOko+MzZGNywtQFdB"
    "RkxOUlNSMj5aYVpQYEpRUk//2wBDAQ4ODhMREyYVFSZPNS01T09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09P"
    "T09PT09PT09PT09PT0//wAARCABAAGADASIAAhEBAxEB/8QAFgABAQEAAAAAAAAAAAAAAAAAAAIF/8QAFRABAQAAAAAAAAAA"
    "AAAAAAAAABH/xAAXAQEBAQEAAAAAAAAAAAAAAAAABAUG/8QAFREBAQAAAAAAAAAAAAAAAAAAABP/2gAMAwEAAhEDEQA/AM+l"
    "RSoJOkoulRSkii6VFKSKLpUUpIoulRSkii6VFKSKLpUUpIoulRSkii6VFKSKJpUUrRkgoulRSkii6VFKSKLpUUpIoulRSkii"
    "6VFKSKLpUUpIoulRSkii6VFKSKJpUUrRkgoulRSkii6VFKSKLpUUpIoulRSkii6VFKSKLpUUpIoulRSkii6VFKSKJpUUrRkgo"
    "ulRSkii6VFKSKLpUUpIoulRSkii6VFKSKP/2Q==")


def png(width, height, seed=0):
    """An 8-bit RGB PNG with a gradient; `seed` makes different bytes of the same size."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        value = (y * 255 // max(height - 1, 1) + seed) % 256
        rows += bytes((value, 255 - value, seed % 256)) * width

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows)))
            + chunk(b"IEND", b""))


def jpeg_size(data):
    """(width, height) from the first SOF marker of a JPEG."""
    assert data[:2] == b"\xff\xd8", "not a JPEG"
    i = 2
    while i < len(data):
        marker, length = data[i + 1], struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", data[i + 5:i + 9])
            return width, height
        i += 2 + length
    raise AssertionError("no frame header")


def exif_block(taken=None, offset=None, subsec=None):
    """A little-endian EXIF block (TIFF header, IFD0 with the Exif pointer, the Exif directory)
    holding DateTimeOriginal "YYYY:MM:DD HH:MM:SS" and, when given, OffsetTimeOriginal and
    SubSecTimeOriginal."""
    fields = [(tag, text) for tag, text in ((0x9003, taken), (0x9011, offset), (0x9291, subsec))
              if text is not None]
    exif_ifd = 8 + 2 + 12 + 4
    data_at = exif_ifd + 2 + 12 * len(fields) + 4
    entries, data = b"", b""
    for tag, text in fields:
        value = text.encode() + b"\0"
        if len(value) <= 4:
            entries += struct.pack("<HHI", tag, 2, len(value)) + value.ljust(4, b"\0")
        else:
            entries += struct.pack("<HHII", tag, 2, len(value), data_at + len(data))
            data += value
    return (b"II*\0" + struct.pack("<I", 8) + struct.pack("<HHHII", 1, 0x8769, 4, 1, exif_ifd) +
            struct.pack("<I", 0) + struct.pack("<H", len(fields)) + entries + struct.pack("<I", 0) + data)


def jpeg_taken(taken=None, offset=None, subsec=None, base=TINY_JPEG):
    """`base` with an APP1 EXIF segment carrying the capture time, right after its SOI."""
    if taken is None and offset is None and subsec is None:
        return base
    payload = b"Exif\0\0" + exif_block(taken, offset, subsec)
    return base[:2] + b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload + base[2:]
