"""The program's own HTTP through a proxy end to end: the real program (automation build) signed in
to the real local service, a forwarding HTTP proxy on loopback that records what passes, and the
app settings' "Network" card: with "Use this proxy" the service's API and the photo uploads go
through it; with "No proxy" nothing more does."""
import http.client
import http.server
import threading
import urllib.parse

from desktop_session import Desktop, js, service, sign_in, until, verified_account  # noqa: F401 (service is a fixture)
from test_upload import choose_folder, magick, new_album, run_end, set_tier, start_over


class Proxy(http.server.ThreadingHTTPServer):
    """Forwards absolute-URI requests to their host and keeps "METHOD URL" of each."""

    daemon_threads = True

    def __init__(self):
        self.seen = []

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def forward(self):
                server.seen.append(f"{self.command} {self.path}")
                target = urllib.parse.urlsplit(self.path)
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else None
                headers = {k: v for k, v in self.headers.items() if k.lower() not in ("proxy-connection", "connection")}
                upstream = http.client.HTTPConnection(target.hostname, target.port, timeout=30)
                try:
                    path = target.path + (f"?{target.query}" if target.query else "")
                    upstream.request(self.command, path, body=body, headers=headers)
                    answer = upstream.getresponse()
                    data = answer.read()
                    self.send_response(answer.status, answer.reason)
                    for name, value in answer.getheaders():
                        if name.lower() not in ("transfer-encoding", "connection", "content-length"):
                            self.send_header(name, value)
                    self.send_header("Content-Length", str(len(data)))
                    self.end_headers()
                    self.wfile.write(data)
                finally:
                    upstream.close()

            do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = do_OPTIONS = forward

            def log_message(self, *args):
                pass

        server = self
        super().__init__(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}"


def choose_proxy(page, label, address=None):
    js(page, "history.pushState(null, '', '/settings/app'); dispatchEvent(new PopStateEvent('popstate'));")
    until(page, """return [...document.querySelectorAll('label')].some((l) => {
        if (l.textContent.trim() !== arguments[0]) return false;
        l.querySelector('input').click(); return true; });""", label, what=f"the {label!r} choice")
    if address is not None:
        until(page, "return __t.fill('Proxy address', arguments[0]);", address)
    until(page, "return __t.click('Save');")
    until(page, "return document.body.innerText.includes('Proxy setting saved');", what="the saved toast")


def test_uploads_and_the_api_go_through_the_chosen_proxy_and_no_longer_without_it(service, tmp_path):
    account = verified_account(service, "Proxy User")
    proxy = Proxy()
    desktop = Desktop(service)
    try:
        sign_in(desktop, account)
        page = desktop.page
        choose_proxy(page, "Use this proxy", proxy.url)
        settings = desktop.profile.root / "config" / "com.quarndale.lumeno" / "network.json"
        assert '"url": "' + proxy.url + '"' in settings.read_text()

        folder = tmp_path / "Shoot"
        folder.mkdir()
        for i in range(2):
            magick("-size", "320x240", f"gradient:#33669{i}-#99ccff", str(folder / f"P{i}.jpg"))
        set_tier(page, "edge_2160")
        start_over(page)
        new_album(page, "Proxied")
        choose_folder(page, folder)
        assert run_end(page)["heading"] == "Uploaded 2 of 2"
        puts = [line for line in proxy.seen if line.startswith(f"PUT {service.origin}/")]
        api = [line for line in proxy.seen if line.startswith("POST ") and "/v1/uploads/" in line]
        assert len(puts) == 2 and api, proxy.seen

        choose_proxy(page, "No proxy")
        before = len(proxy.seen)
        js(page, "history.pushState(null, '', '/photos'); dispatchEvent(new PopStateEvent('popstate'));")
        until(page, "return document.body.innerText.includes('Proxied');", what="the album on the home screen")
        assert proxy.seen[before:] == []
    finally:
        desktop.close()
        proxy.shutdown()
