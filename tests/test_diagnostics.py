"""The program's log and its support zip end to end: the real program (automation build) signed in
to the real local service, a folder uploaded, then "Open log folder"'s path and "Export
diagnostics" from the app settings, with the save dialog answered as a user would."""
import zipfile

from desktop_session import Desktop, js, service, sign_in, until, verified_account  # noqa: F401 (service is a fixture)
from test_desktop_plugins import answer_when_shown
from test_upload import upload_small_shoot
from test_watch import native


def test_the_log_holds_the_run_and_no_secret_and_exports_as_a_zip(service, tmp_path):
    account = verified_account(service, "Log Reader")
    desktop = Desktop(service)
    try:
        sign_in(desktop, account)
        page = desktop.page
        assert upload_small_shoot(page, tmp_path, "Logged", 3)["heading"] == "Uploaded 3 of 3"

        log_path = native(page, "log_file_path", {})
        assert log_path == str(desktop.profile.root / ".local/state/com.quarndale.lumeno/logs/lumeno.log")
        log = open(log_path, encoding="utf-8").read()
        assert "[notifications] permission state:" in log
        token = native(page, "keychain_get_refresh_token", {})
        assert token and token not in log
        assert "signature=" not in log and "Bearer ey" not in log

        js(page, "history.pushState(null, '', '/settings/app'); dispatchEvent(new PopStateEvent('popstate'));")
        until(page, "return __t.click('Export diagnostics');", what="the diagnostics card")
        target = tmp_path / "support.zip"
        assert "ok" in answer_when_shown(page, "automation_dialog_answer", {"choose": str(target)})
        until(page, "return document.body.innerText.includes('Diagnostics exported');", what="the export's toast")
        with zipfile.ZipFile(target) as zip_file:
            names = set(zip_file.namelist())
            assert {"about.txt", "settings/page.json", "logs/lumeno.log"} <= names, names
            assert zip_file.read("about.txt").decode().startswith("Lumeno ")
            assert '"uploadTier": "edge_2160"' in zip_file.read("settings/page.json").decode()
            assert token not in zip_file.read("logs/lumeno.log").decode()
    finally:
        desktop.close()
