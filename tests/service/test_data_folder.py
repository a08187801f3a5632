"""The data folder's disk: the service will not start on a folder it cannot write, saying why, and
on a full disk its users can still delete to make room. Both need a small file system of their
own (a tmpfs), which only root can mount; elsewhere they are skipped."""
import os
import subprocess
import tempfile
from pathlib import Path

import pytest

from .svc_client import BINARY, Service, assert_error, put_bytes, sign_up, upload


@pytest.fixture
def small_disk():
    if os.geteuid() != 0:
        pytest.skip("mounting a tmpfs needs root")
    with tempfile.TemporaryDirectory(prefix="lumeno-disk-") as mount:
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", mount]).returncode != 0:
            pytest.skip("cannot mount a tmpfs here")
        try:
            yield Path(mount)
        finally:
            subprocess.run(["umount", "-l", mount], check=True)


def test_a_data_folder_it_cannot_write_stops_the_start_with_the_reason(small_disk):
    data = small_disk / "data"
    Service(data_dir=data).close()
    subprocess.run(["mount", "-o", "remount,ro", str(small_disk)], check=True)
    run = subprocess.run([str(BINARY), "--port", "0", "--data-dir", str(data)], capture_output=True,
                         text=True, timeout=20)
    assert run.returncode == 1
    assert f"[startup] cannot write in the data folder {data}: Read-only file system" in run.stderr


def test_deleting_works_on_a_full_disk(small_disk):
    service = Service(data_dir=small_disk / "data")
    try:
        account = sign_up(service)
        kept = [upload(account, os.urandom(1 << 20), f"k{n}.bin", "application/octet-stream")["id"] for n in range(2)]
        # Fill the disk to the last block, as something else on the machine might.
        with open(small_disk / "filler", "wb") as filler:
            try:
                while True:
                    filler.write(b"\0" * 65536)
                    filler.flush()
            except OSError:
                pass
        result = account.call("POST", "/uploads/intent-batch", {"items": [
            {"filename": f"f{n}.jpg", "mimeType": "image/jpeg", "sizeBytes": 10} for n in range(100)]})
        assert_error(result, 507, "DISK_FULL")
        # Deleting still works, the trash can be emptied, and that makes room again.
        assert account.call("DELETE", f"/files/{kept[0]}")[0] == 200
        for file_id in kept[1:]:
            assert account.call("DELETE", f"/files/{file_id}")[0] == 200
        status, env = account.call("DELETE", "/trash")
        assert status == 200 and env["data"]["deletedFiles"] == 2, env
        (small_disk / "filler").unlink()
        assert upload(account, os.urandom(1000), "more.bin", "application/octet-stream")["status"] == "ready"
        # The room kept back for deleting is taken again.
        assert (small_disk / "data" / "reserve").stat().st_size == 16 << 20
    finally:
        service.close()
