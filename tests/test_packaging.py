"""Release packaging end to end: scripts/package.sh packs and signs the already-built program with a
throwaway minisign key, scripts/install.sh installs it into a throwaway home, and the installed
program's own updater accepts what package.sh published from a loopback feed."""
import base64
import json
import os
import subprocess
import tarfile
from datetime import datetime

import pytest

from conftest import BUILD, ROOT
from test_updater import FLOW, Feed, Key
from webdriver import Session

VERSION = "0.1.2"  # the version of the build under test
NAME = f"lumeno-{VERSION}-linux-x86_64"


def run(args, env=None):
    done = subprocess.run(args, env=env, capture_output=True, text=True)
    assert done.returncode == 0, f"{args[0]} failed:\n{done.stdout}\n{done.stderr}"
    return done


@pytest.fixture
def feed():
    f = Feed()
    yield f
    f.close()


@pytest.fixture
def package(tmp_path, feed):
    """package.sh run on the test build: its outputs, the key and the feed serving them."""
    key = Key(tmp_path / "key")
    out = tmp_path / "out"
    env = dict(os.environ, LUMENO_SIGNING_KEY=str(key.sec))
    done = run([ROOT / "scripts" / "package.sh", "--build-dir", BUILD, "--public-key", key.pub, "--out", out,
                "--base-url", feed.url(f"/releases/{VERSION}"), "--notes", "First packaged release."], env)
    archive = out / f"{NAME}.tar.gz"
    feed.files[f"/releases/{VERSION}/{NAME}.tar.gz"] = archive.read_bytes()
    return out, key, done.stdout + done.stderr


def test_package_holds_the_program_signed_with_a_release_document(package, feed):
    out, key, log = package
    archive = out / f"{NAME}.tar.gz"
    with tarfile.open(archive) as tar:
        members = {m.name: m for m in tar.getmembers()}
    assert members["lumeno"].isfile() and members["lumeno"].mode == 0o755
    assert members["lumeno"].size == (BUILD / "lumeno").stat().st_size
    assert {"share/applications/com.quarndale.lumeno.desktop",
            "share/icons/hicolor/256x256/apps/com.quarndale.lumeno.png",
            "share/icons/hicolor/scalable/apps/com.quarndale.lumeno.svg"} <= set(members)
    assert not any(name.startswith(("/", "..")) for name in members)

    doc = json.loads((out / "latest.json").read_text())
    assert doc["version"] == VERSION and doc["notes"] == "First packaged release."
    datetime.fromisoformat(doc["pub_date"].replace("Z", "+00:00"))
    entry = {"url": feed.url(f"/releases/{VERSION}/{NAME}.tar.gz"),
             "signature": base64.b64encode((out / f"{NAME}.tar.gz.minisig").read_bytes()).decode()}
    assert doc["platforms"] == {"linux-x86_64-tar": entry, "linux-x86_64": entry}
    # The value for the build option is the one the updater parses.
    assert f"-DLUMENO_UPDATE_PUBKEY={key.encoded()}" in log
    # A debug test build is packaged with a warning, never silently.
    assert "for tests, not for users" in log


def fake_build(folder, build_type, key=""):
    """A build folder as package.sh reads it: the CMake cache and a program."""
    folder.mkdir()
    (folder / "CMakeCache.txt").write_text(
        f"CMAKE_PROJECT_VERSION:STATIC={VERSION}\nCMAKE_BUILD_TYPE:STRING={build_type}\n"
        f"LUMENO_AUTOMATION:BOOL=OFF\nLUMENO_UPDATE_PUBKEY:STRING={key}\n"
        "LUMENO_UPDATE_ENDPOINT:STRING=https://updates.example.test/latest/latest.json\n")
    (folder / "lumeno").symlink_to(BUILD / "lumeno")
    (folder / "icons").symlink_to(BUILD / "icons")
    return folder


def test_package_refuses_what_could_never_be_installed(tmp_path):
    ours, theirs = Key(tmp_path / "ours"), Key(tmp_path / "theirs")
    cases = [
        # a public key that is not the signing key's
        (BUILD, theirs, "http://127.0.0.1:9/r", "does not verify with"),
        # a build that trusts another key than the one signing
        (fake_build(tmp_path / "other-key", "Release", theirs.encoded()), ours, None,
         "was built with another update key"),
        # a release build would refuse to download from plain http
        (fake_build(tmp_path / "release", "Release", ours.encoded()), ours, "http://downloads.example.test",
         "is not https"),
    ]
    for build, public, base_url, why in cases:
        out = tmp_path / f"out-{build.name}"
        args = [ROOT / "scripts" / "package.sh", "--build-dir", build, "--key", ours.sec,
                "--public-key", public.pub, "--out", out]
        done = subprocess.run(args + (["--base-url", base_url] if base_url else []), capture_output=True, text=True)
        assert done.returncode != 0 and why in done.stderr, (build, done.stderr)
        assert not (out / "latest.json").exists()

    # The same release build with an https site is packaged, without the test-build warning.
    done = run([ROOT / "scripts" / "package.sh", "--build-dir", tmp_path / "release", "--key", ours.sec,
                "--public-key", ours.pub, "--out", tmp_path / "ok"])
    assert "for tests" not in done.stdout + done.stderr
    doc = json.loads((tmp_path / "ok" / "latest.json").read_text())
    assert doc["platforms"]["linux-x86_64"]["url"] == \
        f"https://updates.example.test/releases/{VERSION}/{NAME}.tar.gz"


def installed(profile):
    return profile.root / "data" / "com.quarndale.lumeno" / "app"


def test_install_update_and_uninstall(package, feed, profile, bus):
    out, key, _ = package
    env = profile.env(bus)
    archive = out / f"{NAME}.tar.gz"
    install = ROOT / "scripts" / "install.sh"
    app = installed(profile)
    launcher = profile.root / ".local" / "bin" / "lumeno"
    entry = profile.root / "data" / "applications" / "com.quarndale.lumeno.desktop"

    for _ in range(2):  # a second run leaves the same installation
        run([install, "--public-key", key.pub, archive], env)
        assert (app / "current").readlink().as_posix() == f"versions/{VERSION}"
        assert sorted(p.name for p in (app / "versions").iterdir()) == [VERSION]
        assert launcher.resolve() == (app / "versions" / VERSION / "lumeno").resolve()
        assert (app / "current" / "lumeno").read_bytes() == (BUILD / "lumeno").read_bytes()
        assert f'Exec="{app}/current/lumeno"\n' in entry.read_text()
        assert (profile.root / "data" / "icons" / "hicolor" / "128x128" / "apps" / "com.quarndale.lumeno.png").is_file()

    # The installed program, started by its launcher, takes the published release as an update.
    # It is that same release, so the document is republished one version up; the signature
    # covers the archive alone, and the archive is exactly what package.sh signed.
    doc = json.loads((out / "latest.json").read_text())
    env.update(LUMENO_TEST_UPDATE_ENDPOINT=feed.url("/latest/latest.json"), LUMENO_TEST_UPDATE_PUBKEY=key.encoded())
    feed.files["/latest/latest.json"] = json.dumps(doc).encode()
    page = Session(launcher, env)
    try:
        assert page.execute_async(FLOW, "plugin:updater|download", True)["check"] == {"ok": None}
        feed.files["/latest/latest.json"] = json.dumps(dict(doc, version="0.1.3")).encode()
        result = page.execute_async(FLOW, "plugin:updater|download_and_install", False)
        assert result["check"]["ok"]["version"] == "0.1.3" and result["download"] == {"ok": None}, result
    finally:
        page.close()
    assert (app / "current").readlink().as_posix() == "versions/0.1.3"
    assert (app / "current" / "lumeno").read_bytes() == archive_program(archive)
    assert launcher.resolve() == (app / "versions" / "0.1.3" / "lumeno").resolve()

    # Someone else's file in the launcher's place is never overwritten.
    launcher.unlink()
    launcher.write_text("#!/bin/sh\n")
    refused = subprocess.run([install, archive], env=env, capture_output=True, text=True)
    assert refused.returncode != 0 and "is not this installation's launcher" in refused.stderr
    launcher.unlink()

    run([install, archive], env)
    (profile.root / "config" / "autostart").mkdir(parents=True)
    autostart = profile.root / "config" / "autostart" / "com.quarndale.lumeno.desktop"
    autostart.write_text(f'[Desktop Entry]\nExec="{app}/current/lumeno"\n')
    for _ in range(2):  # and again with nothing left to remove
        run([install, "--uninstall"], env)
        assert not app.exists() and not launcher.exists() and not launcher.is_symlink()
        assert not entry.exists() and not autostart.exists()
    # The program's own data (here the webview's storage of the run above) stays.
    assert (profile.root / "data" / "com.quarndale.lumeno").is_dir()


def archive_program(archive):
    with tarfile.open(archive) as tar:
        return tar.extractfile("lumeno").read()
