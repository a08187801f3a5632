"""The public contact record names only addresses the service was started with: no made-up support
address reaches people, and --support-email is checked at start."""
import subprocess

from .svc_client import BINARY, Service


def test_support_address_comes_from_the_start_options(service, tmp_path):
    status, env = service.call("GET", "/settings/contact-emails")
    assert status == 200 and env["data"] == {}, env
    configured = Service("--support-email", "help@studio.example")
    try:
        status, env = configured.call("GET", "/settings/contact-emails")
        assert status == 200 and env["data"] == {"support": "help@studio.example"}, env
    finally:
        configured.close()
    refused = subprocess.run([str(BINARY), "--data-dir", str(tmp_path), "--support-email", "nobody"],
                             capture_output=True, text=True, timeout=30)
    assert refused.returncode != 0 and "not an e-mail address" in refused.stderr + refused.stdout
