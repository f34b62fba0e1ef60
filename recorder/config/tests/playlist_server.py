#!/usr/bin/env python3
"""Playlists on loopback for the address resolution tests: well-formed and hostile playlist
files, redirects, errors, an oversized body and a server that stops answering. Writes its
port to the file given with --port-file once it listens; ends on SIGTERM, or by itself when
the test program that started it is gone."""
import argparse
import http.server
import os
import signal
import sys
import threading
import time

STREAM = "http://127.0.0.1:9/live"

FILES = {
    "/radio.m3u": b"#EXTM3U\r\n#EXTINF:-1,Radio\r\n" + STREAM.encode() + b"\r\n",
    "/list.M3u": b"#EXTM3U\n" + STREAM.encode() + b"/M3u\n",
    "/comments.m3u": b"#EXTM3U\n#EXTINF:-1,Radio\n",
    "/empty.m3u": b"",
    "/hostile.m3u": b"#EXTM3U\nfile:///etc/passwd\njavascript:alert(1)\n/relative/path\nhttp://a/\x00b\n"
                    b"http://127.0.0.1:9/" + b"x" * 600 + b"\n  " + STREAM.encode() + b"/ok  \n",
    "/utf16.m3u": "\ufeff#EXTM3U\r\n".encode("utf-16-le") + (STREAM + "/utf16\r\n").encode("utf-16-le"),
    "/bom.m3u": b"\xef\xbb\xbf" + STREAM.encode() + b"/bom\n",
    "/radio.asx": b'<asx version="3.0">\n<entry>\n<ref href = "' + STREAM.encode() + b'/asx" />\n</entry>\n</asx>\n',
    "/mms.asx": b"<ASX>\n<Entry><REF HREF='mms://127.0.0.1/wm'/></Entry>\n</ASX>\n",
    "/mms-then-http.m3u": b"mmsh://127.0.0.1/wm\n" + STREAM.encode() + b"/after-mms\n",
    "/noref.asx": b"\n\n<asx version=\"3.0\">\n<title>x</title>\n</asx>\n",
    "/radio.wmx": b"\n" + STREAM.encode() + b"/wmx\n",
    "/xml.wmx": b'<?xml version="1.0"?>\n' + STREAM.encode() + b"\n",
    "/page.m3u": b"<html><body>Not here</body></html>\n",
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        if path in FILES:
            self.reply(200, FILES[path], [("Content-Type", "audio/x-mpegurl")])
        elif path == "/redirect.m3u":
            self.reply(302, headers=[("Location", "/radio.m3u")])
        elif path == "/redirect-file.m3u":
            self.reply(302, headers=[("Location", "file:///etc/hostname")])
        elif path == "/loop.m3u":
            self.reply(302, headers=[("Location", "/loop.m3u")])
        elif path == "/big.m3u":
            # Declared too large.
            self.reply(200, b"#" * (2 * 1024 * 1024))
        elif path == "/endless.m3u":
            # No length: a stream that never ends, as a live stream named .m3u would be.
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            self.send_header("Connection", "close")
            self.end_headers()
            block = b"#" * 65536
            for _ in range(64):
                self.wfile.write(block)
        elif path == "/silent.m3u":
            # Headers, then nothing (the client's time limit ends it).
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            time.sleep(30)
        else:
            self.reply(404, b"not found")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that gave up (a body too large, its time limit) is what some cases test.
        if not isinstance(sys.exc_info()[1], OSError):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(1)
        server.shutdown()

    threading.Thread(target=watch_parent, daemon=True).start()
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(temporary, args.port_file)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
