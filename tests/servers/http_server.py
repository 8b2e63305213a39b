"""Loopback HTTP (or, with --tls CERT KEY, HTTPS) server for the tests and the benchmark.

Binds 127.0.0.1 port 0, prints the port on stdout and serves until killed. Routes:
  /docs/page.html      a small page whose lines end in LF
  /crlf.txt            lines that end in CR LF
  /redirect            302 to /docs/page.html
  /chain/N             N redirects in a row, then "end of chain"
  /redirect-to?URL     302 to URL (taken as is)
  /early-hints         a 103 answer, then the page
  /agent               the request's User-Agent
  /silent              accepts the request and never answers
  /hang-up?S           accepts the request, says nothing for S seconds, then hangs up
  /stall               headers and 10 bytes of 1000, then nothing more
  /big/N               N bytes of text lines, made on the fly
  /drip-headers?S      the status line, then one header line every S seconds, for ever
  /drip-body?S         headers, then one body byte every S seconds, for ever
  /endless             headers, then text lines at full speed, for ever
  /parts?C,N,S         C parts (0: for ever) of N bytes of 64-byte lines, one every S seconds;
                       each part's first line is "partie K", K from 0, padded with zeros
  /gzip-te?N           N bytes of text, sent gzip-compressed with Transfer-Encoding: gzip, chunked
  /cut?N               announces 2N bytes, sends N bytes of text lines, then closes
  /nul-endless         headers, then NUL bytes at full speed, for ever
  /drip-trailers?S     a chunked page, then one trailer line every S seconds, for 30 s
  /accept-encoding     the request's Accept-Encoding
  /coded/C             CODED_TEXT sent with Content-Encoding: C (gzip, x-gzip, deflate, br,
                       zstd, identity; raw-deflate is sent as "deflate" without zlib's wrapper)
  /coded-cut/C         the same, its packed body cut in the middle
  /coded-corrupt/C     the same, its packed body damaged in the middle
  /false-coding/C      CODED_TEXT as it is, claiming Content-Encoding: C
  /charset/NAME?TEXT   TEXT (UTF-8, percent-encoded) sent in charset NAME, which the
                       Content-Type names; NAME "none" names no charset and sends UTF-8,
                       "unnamed:NAME" sends NAME and names no charset
  anything else        404 with a page of its own
"""
import gzip
import http.server
import ssl
import subprocess
import sys
import time
import urllib.parse
import zlib

PAGE = b"<html><body>\n<p>Bonjour</p>\n</body></html>\n"
CRLF_TEXT = b"one\r\ntwo\r\nthree\r\n"
ERROR_PAGE = b"<h1>Pas ici</h1>\n"
END_OF_CHAIN = b"end of chain\n"
# The text of every /coded body: long enough to span several blocks of each coding.
CODED_TEXT = b"".join(
    ("ligne %d : \u00e9l\u00e8ve, na\u00efve\n" % i).encode() for i in range(20000))
WHOLE_ANSWER = b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nX-Note: a\r\n\r\n0123456789"
# 64 lines of 64 bytes, the pattern of every /big body.
BLOCK = b"".join(b"%063d\n" % i for i in range(64)) * 256


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def send_body(self, status, body, content_type="text/html"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        body = b"moved\n"
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def wait_for_client_to_leave(self):
        try:
            self.connection.recv(1)
        except OSError:
            pass
        self.close_connection = True

    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path == "/docs/page.html":
            self.send_body(200, PAGE)
        elif path == "/crlf.txt":
            self.send_body(200, CRLF_TEXT, "text/plain")
        elif path == "/redirect":
            self.redirect("/docs/page.html")
        elif path.startswith("/chain/"):
            left = int(path[len("/chain/"):])
            if left > 0:
                self.redirect("/chain/%d" % (left - 1))
            else:
                self.send_body(200, END_OF_CHAIN, "text/plain")
        elif path == "/redirect-to":
            self.redirect(query)
        elif path == "/early-hints":
            self.wfile.write(b"HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n")
            self.send_body(200, PAGE)
        elif path == "/agent":
            self.send_body(200, self.headers.get("User-Agent", "").encode(), "text/plain")
        elif path == "/silent":
            self.wait_for_client_to_leave()
        elif path == "/hang-up":
            time.sleep(float(query or "1"))
            self.close_connection = True
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.wait_for_client_to_leave()
        elif path.startswith("/big/"):
            self.send_big(int(path[len("/big/"):]))
        elif path == "/drip-headers":
            self.drip_headers(float(query or "1"))
        elif path == "/drip-body":
            self.drip_body(float(query or "1"))
        elif path == "/endless":
            self.send_endless()
        elif path == "/parts":
            count, size, every = query.split(",")
            self.send_parts(int(count), int(size), float(every))
        elif path == "/gzip-te":
            self.send_gzip_te(int(query or "1000"))
        elif path == "/cut":
            self.send_cut(int(query or "1000"))
        elif path == "/cut-headers":
            # The first N bytes of a whole answer, then the connection closes.
            self.wfile.write(WHOLE_ANSWER[:int(query or "0")])
            self.wfile.flush()
            self.close_connection = True
        elif path == "/nul-endless":
            self.send_for_ever(bytes(len(BLOCK)), 0)
        elif path == "/drip-trailers":
            self.drip_trailers(float(query or "1"))
        elif path == "/accept-encoding":
            self.send_body(200, self.headers.get("Accept-Encoding", "").encode(), "text/plain")
        elif path.startswith("/coded/"):
            self.send_coded(path[len("/coded/"):], lambda packed: packed)
        elif path.startswith("/coded-cut/"):
            self.send_coded(path[len("/coded-cut/"):], lambda packed: packed[: len(packed) // 2])
        elif path.startswith("/coded-corrupt/"):
            self.send_coded(path[len("/coded-corrupt/"):], damage)
        elif path.startswith("/false-coding/"):
            self.send_claimed(path[len("/false-coding/"):], CODED_TEXT)
        elif path.startswith("/charset/"):
            self.send_charset(path[len("/charset/"):], urllib.parse.unquote_to_bytes(query))
        else:
            self.send_body(404, ERROR_PAGE)

    def send_big(self, size):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        view = memoryview(BLOCK)
        try:
            while size > 0:
                n = min(size, len(BLOCK))
                self.wfile.write(view[:n])
                size -= n
        except OSError:
            # The client went away before the end, as a stream closed early does.
            self.close_connection = True

    def drip_headers(self, every):
        self.close_connection = True
        try:
            self.wfile.write(b"HTTP/1.1 200 OK\r\n")
            for n in range(1 << 30):
                self.wfile.flush()
                time.sleep(every)
                self.wfile.write(b"X-Drip-%d: %d\r\n" % (n, n))
        except OSError:
            pass

    def drip_body(self, every):
        self.send_for_ever(b"x", every)

    def send_endless(self):
        self.send_for_ever(BLOCK, 0)

    def send_for_ever(self, piece, every):
        """Headers with no length, then piece every `every` seconds until the client leaves."""
        self.close_connection = True
        try:
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Connection", "close")
            self.end_headers()
            while True:
                self.wfile.write(piece)
                if every:
                    self.wfile.flush()
                    time.sleep(every)
        except OSError:
            pass

    def send_parts(self, count, size, every):
        """count parts of size bytes, one every `every` seconds; Content-Length when finite."""
        self.close_connection = True
        lines = size // 64
        try:
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            if count:
                self.send_header("Content-Length", str(count * lines * 64))
            self.send_header("Connection", "close")
            self.end_headers()
            k = 0
            while not count or k < count:
                if k:
                    time.sleep(every)
                part = [b"partie %056d\n" % k]
                part += [b"%063d\n" % (k * lines + j) for j in range(1, lines)]
                self.wfile.write(b"".join(part))
                self.wfile.flush()
                k += 1
        except OSError:
            pass

    def send_gzip_te(self, size):
        packed = gzip.compress((BLOCK * (size // len(BLOCK) + 1))[:size])
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Transfer-Encoding", "gzip, chunked")
        self.end_headers()
        try:
            self.wfile.write(b"%x\r\n%s\r\n0\r\n\r\n" % (len(packed), packed))
        except OSError:
            self.close_connection = True

    def drip_trailers(self, every):
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Trailer", "X-Drip")
        self.end_headers()
        try:
            self.wfile.write(b"%x\r\n%s\r\n0\r\n" % (len(PAGE), PAGE))
            for n in range(int(30 / every)):
                self.wfile.flush()
                time.sleep(every)
                self.wfile.write(b"X-Drip-%d: %d\r\n" % (n, n))
            self.wfile.write(b"\r\n")
        except OSError:
            pass

    def send_cut(self, size):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(2 * size))
        self.end_headers()
        try:
            self.wfile.write((BLOCK * (size // len(BLOCK) + 1))[:size])
            self.wfile.flush()
        except OSError:
            pass
        self.close_connection = True

    def send_coded(self, coding, alter):
        self.send_claimed(coding if coding != "raw-deflate" else "deflate",
                          alter(pack(coding, CODED_TEXT)))

    def send_claimed(self, coding, body):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Encoding", coding)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_charset(self, name, text):
        unnamed = name.startswith("unnamed:")
        if unnamed:
            name = name[len("unnamed:"):]
        body = text if name == "none" else text.decode().encode(name)
        named = name != "none" and not unnamed
        content_type = 'text/plain; charset="%s"' % name if named else "text/plain"
        self.send_body(200, body, content_type)


def pack(coding, data):
    if coding in ("gzip", "x-gzip"):
        return gzip.compress(data)
    if coding == "deflate":
        return zlib.compress(data)
    if coding == "raw-deflate":
        packer = zlib.compressobj(wbits=-15)
        return packer.compress(data) + packer.flush()
    if coding == "br":
        return subprocess.run(["brotli", "-c"], input=data, stdout=subprocess.PIPE, check=True).stdout
    if coding == "zstd":
        return subprocess.run(["zstd", "-c", "-q"], input=data, stdout=subprocess.PIPE,
                              check=True).stdout
    return data


def damage(packed):
    """Flips every byte of a stretch in the middle, where only the data itself can tell."""
    middle = len(packed) // 2
    return packed[:middle] + bytes(b ^ 0x55 for b in packed[middle:middle + 64]) + packed[middle + 64:]


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
