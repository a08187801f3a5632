"""A small HTTP proxy on loopback in front of the local service, for the faults a real network and
storage bring: every request goes on to the service as it came, and the service's own origin in its
answers is replaced by the proxy's, so the storage PUTs of its upload links come through here too.
`put_fault(content_length)` decides per PUT what the storage answers instead (a status, or None to
let it through); `put_body(body)` is what of a PUT's body reaches the storage (a link that corrupts)."""
import http.client
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Hop-by-hop headers: each side of the proxy has its own connection.
HOP = {"connection", "keep-alive", "transfer-encoding", "proxy-connection", "te", "upgrade", "trailer"}


class FaultProxy:
    def __init__(self, upstream_port):
        self.upstream_port = upstream_port
        self.put_fault = lambda length: None
        self.put_body = lambda body: body
        self.puts = []
        proxy = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def relay(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                if self.command == "PUT" and self.path.startswith("/storage/"):
                    proxy.puts.append((self.path, length))
                    status = proxy.put_fault(length)
                    if status is not None:
                        self.answer(status, b"storage is failing", "text/plain")
                        return
                    body = proxy.put_body(body)
                up = http.client.HTTPConnection("127.0.0.1", proxy.upstream_port, timeout=120)
                try:
                    headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP}
                    headers["Host"] = f"127.0.0.1:{proxy.upstream_port}"
                    up.request(self.command, self.path, body=body, headers=headers)
                    res = up.getresponse()
                    data = res.read()
                    kind = res.getheader("Content-Type", "")
                    if "json" in kind:
                        data = data.replace(proxy.upstream.encode(), proxy.origin.encode())
                    self.send_response(res.status, res.reason)
                    for k, v in res.getheaders():
                        if k.lower() not in HOP and k.lower() != "content-length":
                            self.send_header(k, v)
                    self.send_header("Content-Length", str(len(data)))
                    self.end_headers()
                    self.wfile.write(data)
                except OSError:
                    self.answer(502, b"service unreachable", "text/plain")
                finally:
                    up.close()

            def answer(self, status, data, kind):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_OPTIONS = do_HEAD = relay

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    @property
    def origin(self):
        return f"http://127.0.0.1:{self.port}"

    @property
    def upstream(self):
        return f"http://127.0.0.1:{self.upstream_port}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()
