"""Where codes and links go outside development mode: through a real SMTP server (sender and
credentials from the environment or a file, never the command line), else nowhere, with a clear
refusal in the answer and the log; and never a code or link in the log."""
import re
import socket
import subprocess

import pytest
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

from .svc_client import BINARY, Service, assert_error, sign_up


class Inbox:
    def __init__(self):
        self.messages = []

    async def handle_DATA(self, server, session, envelope):
        self.messages.append({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                              "text": envelope.content.decode(), "authenticated": session.authenticated})
        return "250 OK"


def login_as_mailer(server, session, envelope, mechanism, auth_data):
    return AuthResult(success=(auth_data.login, auth_data.password) == (b"mailer", b"s3cret-pass"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture(scope="module")
def smtp():
    inbox = Inbox()
    controller = Controller(inbox, hostname="127.0.0.1", port=free_port(), auth_require_tls=False,
                            authenticator=login_as_mailer)
    controller.start()
    yield controller, inbox
    controller.stop()


@pytest.fixture(scope="module")
def known(tmp_path_factory):
    """An account made in development mode, in a data folder the other modes then open."""
    data = tmp_path_factory.mktemp("delivery") / "data"
    dev = Service(data_dir=data)
    person = sign_up(dev)
    dev.close()
    return data, person


SECRETS = re.compile(r"code=|link=|token=")


def test_without_a_mail_server_nothing_is_sent_and_the_caller_is_told(known):
    data, person = known
    svc = Service(dev=False, data_dir=data)
    try:
        for path, body in [("/auth/forgot-password", {"email": person.email}),
                           ("/auth/forgot-password", {"email": "nobody@example.com"}),
                           ("/auth/login/otp/request", {"identifier": person.email}),
                           ("/auth/login/otp/request", {"identifier": person.phone}),
                           ("/auth/register", {"name": "N", "email": "n@example.com", "phone": "+919811111111"})]:
            status, env = svc.call("POST", path, body)
            assert (status, env["error"]["code"]) == (503, "DELIVERY_UNAVAILABLE"), (path, env)
            assert env["error"]["message"]
        assert_error(svc.call("GET", "/dev/outbox"), 404, "NOT_FOUND")
    finally:
        svc.close()
    log = "".join(svc.log)
    assert "nothing sent to" in log and "no mail server is set up" in log
    assert not SECRETS.search(log), log


def test_mail_goes_through_smtp_with_credentials_from_the_environment(known, smtp):
    data, person = known
    controller, inbox = smtp
    env = {"LUMENO_SMTP_FROM": "noreply@lumeno.test", "LUMENO_SMTP_USERNAME": "mailer",
           "LUMENO_SMTP_PASSWORD": "s3cret-pass"}
    svc = Service("--smtp-url", f"smtp://127.0.0.1:{controller.port}", dev=False, data_dir=data, env=env)
    try:
        assert svc.call("POST", "/auth/login/otp/request", {"identifier": person.email})[0] == 200
        mail = inbox.messages[-1]
        assert (mail["from"], mail["to"], mail["authenticated"]) == ("noreply@lumeno.test", [person.email], True)
        assert "Subject: Your Lumeno sign-in code" in mail["text"]
        code = re.search(r"\b(\d{6}) is your Lumeno sign-in code", mail["text"]).group(1)
        status, env_ = svc.call("POST", "/auth/login/otp/verify", {"identifier": person.email, "otp": code})
        assert status == 200 and env_["data"]["accessToken"]

        assert svc.call("POST", "/auth/forgot-password", {"email": person.email})[0] == 200
        assert "/reset-password?token=" in inbox.messages[-1]["text"]
        # Text messages still cannot be sent.
        assert_error(svc.call("POST", "/auth/login/otp/request", {"identifier": person.phone}), 503,
                     "DELIVERY_UNAVAILABLE")
    finally:
        svc.close()
    log = "".join(svc.log)
    assert f"mailed to={person.email}" in log
    assert not SECRETS.search(log) and code not in log and "s3cret-pass" not in log, log


def test_settings_file_and_a_failing_server(known, smtp, tmp_path):
    data, person = known
    controller, inbox = smtp
    settings = tmp_path / "smtp.conf"
    settings.write_text("# mail\nfrom = files@lumeno.test\nusername = mailer\npassword = s3cret-pass\n")
    settings.chmod(0o600)
    svc = Service("--smtp-url", f"smtp://127.0.0.1:{controller.port}", "--smtp-config", str(settings),
                  dev=False, data_dir=data)
    try:
        assert svc.call("POST", "/auth/forgot-password", {"email": person.email, "kind": "otp"})[0] == 200
        assert (inbox.messages[-1]["from"], inbox.messages[-1]["authenticated"]) == ("files@lumeno.test", True)
    finally:
        svc.close()

    # Nobody listening: the caller hears that the mail could not go, the log says why.
    svc = Service("--smtp-url", f"smtp://127.0.0.1:{free_port()}", "--smtp-config", str(settings),
                  dev=False, data_dir=data)
    try:
        assert_error(svc.call("POST", "/auth/forgot-password", {"email": person.email}), 502, "DELIVERY_FAILED")
    finally:
        svc.close()
    assert "failed:" in "".join(svc.log) and not SECRETS.search("".join(svc.log))


@pytest.mark.parametrize("args, mode, message", [
    (["--smtp-url", "smtp://mailer:s3cret@127.0.0.1:25"], None, "credentials do not belong on the command line"),
    (["--smtp-url", "smtp://127.0.0.1:25", "--smtp-config", "{file}"], 0o644, "readable by others"),
    (["--smtp-url", "http://127.0.0.1:25"], None, "use smtp://"),
    (["--smtp-url", "smtp://127.0.0.1:25"], None, "needs a sender address"),
])
def test_unsafe_or_incomplete_mail_settings_stop_the_start(tmp_path, args, mode, message):
    settings = tmp_path / "smtp.conf"
    settings.write_text("from = a@b.io\npassword = x\n")
    if mode is not None:
        settings.chmod(mode)
    argv = [str(BINARY), "--port", "0", "--data-dir", str(tmp_path / "data")]
    argv += [a.replace("{file}", str(settings)) for a in args]
    if not BINARY.exists():
        pytest.skip(f"{BINARY} is not built")
    done = subprocess.run(argv, capture_output=True, text=True, timeout=10,
                          env={"PATH": "/usr/bin:/bin"})
    assert done.returncode != 0 and message in done.stderr, done.stderr
