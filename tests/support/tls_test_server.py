#!/usr/bin/env python3
"""HTTPS on 127.0.0.1 with the certificate and key given, for clients that must refuse it.

Usage: tls_test_server.py FOLDER CERT KEY
Writes the bound port to FOLDER/port once listening and appends each request's path to
FOLDER/requests; answers every GET with a small update document.
"""
import http.server
import os
import ssl
import sys

folder, cert, key = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(folder, "requests"), "a") as f:
            f.write(self.path + "\n")
        body = b'{ "Linux": { "version": "9.0.0", "url": "https://www.korvane.com/" } }'
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)

# Written whole, then renamed, so the reader never sees half a number.
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
