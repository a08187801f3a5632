"""A minimal W3C WebDriver client over urllib, enough to drive the program through WebKitWebDriver:
start a session on our own binary, run scripts in the page, navigate, and end the session."""
import json
import socket
import subprocess
import time
import urllib.error
import urllib.request

from conftest import wait_until


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(Exception):
    pass


class Session:
    def __init__(self, binary, env, timeout=30, log=None):
        """`log`: an open file the program's output (and its web process's) goes to, as the
        driver's does; without it, the file LUMENO_DRIVER_LOG names, for looking into a run, or
        nowhere."""
        self.port = free_port()
        log_path = env.get("LUMENO_DRIVER_LOG") if log is None else None
        out = log if log is not None else open(log_path, "ab") if log_path else subprocess.DEVNULL
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                       stdout=out, stderr=out)
        if log_path:
            out.close()
        self.base = f"http://127.0.0.1:{self.port}"
        wait_until(self._driver_ready, timeout=timeout, what="WebKitWebDriver")
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": str(binary), "args": ["--automation"]}}}}
        self.id = self._request("POST", "/session", caps)["sessionId"]

    def _driver_ready(self):
        try:
            self._request("GET", "/status")
            return True
        except (OSError, WebDriverError):
            return False

    def _request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=60) as resp:
                payload = json.loads(resp.read() or b"{}")
        except urllib.error.HTTPError as e:
            raise WebDriverError(e.read().decode(errors="replace")) from None
        return payload.get("value", payload)

    def execute_async(self, script, *args):
        """Runs `script` in the page; it finishes by calling arguments[arguments.length - 1](value)."""
        return self._request("POST", f"/session/{self.id}/execute/async", {"script": script, "args": list(args)})

    def execute(self, script, *args):
        return self._request("POST", f"/session/{self.id}/execute/sync", {"script": script, "args": list(args)})

    def wait_for_route(self):
        """Waits until the web UI has booted: it has left its entry route (after restoring the
        session) and stays where it went. Returns that route."""
        where = lambda: self.execute("return location.pathname + location.search + location.hash")

        def settled():
            first = where()
            time.sleep(0.3)
            return first not in ("/", "/index.html") and first == where() and first

        return wait_until(settled, what="the web UI's route to settle")

    def navigate(self, url):
        self._request("POST", f"/session/{self.id}/url", {"url": url})

    def url(self):
        return self._request("GET", f"/session/{self.id}/url")

    def close(self):
        try:
            self._request("DELETE", f"/session/{self.id}")
        except (OSError, WebDriverError):
            pass
        self.driver.terminate()
        self.driver.wait(timeout=10)
