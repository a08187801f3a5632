"""Face pictures for the face tests, made at test time from the sample photos that ship in the
face worker's own npm package (@vladmandic/face-api's demo/sample*.jpg, installed by
scripts/setup.sh): two group photos of different people, crops of single faces from them as
selfies, and copies changed the way a second shot would be. ImageMagick makes them; nothing is
downloaded."""
import subprocess
import time
from pathlib import Path

from .images import png
from .svc_client import ROOT

DEMO = ROOT / "service" / "face-worker" / "node_modules" / "@vladmandic" / "face-api" / "demo"

# ImageMagick arguments per picture: (sample, operations). Person A is the woman on the left of
# sample1; person B the woman on the right of sample2. sample3 has neither.
PICTURES = {
    "a_selfie": ("sample1.jpg", ["-crop", "700x800+200+150", "+repage", "-resize", "400x"]),
    "a_enrol": ("sample1.jpg", ["-crop", "700x800+200+150", "+repage", "-rotate", "8", "-resize", "480x"]),
    "b_selfie": ("sample2.jpg", ["-crop", "600x700+1250+0", "+repage", "-resize", "400x"]),
    "group_a": ("sample1.jpg", ["-resize", "1280x"]),
    "group_a_again": ("sample1.jpg", ["-crop", "1920x1000+0+280", "+repage", "-flop", "-modulate", "115",
                                      "-resize", "1100x"]),
    "group_b": ("sample2.jpg", ["-resize", "1280x"]),
    "group_other": ("sample3.jpg", ["-resize", "1280x"]),
}


def make_pictures(folder):
    """{name: JPEG bytes} for every picture above, plus "no_face", a plain gradient PNG."""
    assert DEMO.is_dir(), f"{DEMO} is missing: run scripts/setup.sh"
    out = {}
    for name, (sample, ops) in PICTURES.items():
        target = Path(folder) / f"{name}.jpg"
        subprocess.run(["convert", str(DEMO / sample), *ops, "-quality", "88", str(target)], check=True)
        out[name] = target.read_bytes()
    out["no_face"] = png(320, 240, seed=7)
    return out


def wait_scan(account, scan_id, within=90):
    """Polls a scan session the way the screens do until it is completed or failed."""
    deadline = time.monotonic() + within
    while time.monotonic() < deadline:
        session = account.call("GET", f"/scan/{scan_id}")[1]["data"]
        if session["status"] in ("completed", "failed"):
            return session
        time.sleep(0.2)
    raise AssertionError(f"scan {scan_id} still {session['status']} after {within} s")
