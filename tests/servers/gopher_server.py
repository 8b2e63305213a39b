"""Loopback gopher server for the tests. Binds 127.0.0.1 port 0, prints the port on stdout and
serves until killed. With an argument, appends every request line it receives to that file.
Selectors:
  ""              a menu
  "/hello.txt"    two lines of text
  anything else   an error item
"""
import socketserver
import sys

MENU = b"0Hello\t/hello.txt\t127.0.0.1\t70\r\n.\r\n"
HELLO = b"Hello from gopher\r\nsecond line\r\n"
NOT_FOUND = b"3Not found\t\terror.host\t1\r\n.\r\n"


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        request = self.rfile.readline(4096)
        if len(sys.argv) > 1:
            with open(sys.argv[1], "ab") as log:
                log.write(request)
        selector = request.rstrip(b"\r\n")
        if selector == b"":
            self.wfile.write(MENU)
        elif selector == b"/hello.txt":
            self.wfile.write(HELLO)
        else:
            self.wfile.write(NOT_FOUND)


def main():
    socketserver.ThreadingTCPServer.daemon_threads = True
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
