"""A local SMTP sink for the tests: the envelope and the data of every message it is sent."""
import socket
import socketserver
import threading
from contextlib import contextmanager


class SmtpSession(socketserver.StreamRequestHandler):
    """Just enough SMTP for smtplib.send_message: every command accepted, DATA kept."""

    def reply(self, line):
        self.wfile.write(line.encode() + b"\r\n")

    def handle(self):
        self.reply("220 sink ready")
        envelope = {"from": None, "to": []}
        while line := self.rfile.readline():
            command = line.decode().strip()
            verb = command.split(" ", 1)[0].upper()
            if verb in ("EHLO", "HELO"):
                self.reply("250 sink")
            elif verb == "MAIL":
                envelope["from"] = command.split(":", 1)[1].strip()
                self.reply("250 OK")
            elif verb == "RCPT":
                envelope["to"].append(command.split(":", 1)[1].strip())
                self.reply("250 OK")
            elif verb == "DATA":
                self.reply("354 end with <CRLF>.<CRLF>")
                body = []
                while (data := self.rfile.readline()) not in (b".\r\n", b""):
                    body.append(data[1:] if data.startswith(b"..") else data)
                self.server.received.append((envelope, b"".join(body)))
                envelope = {"from": None, "to": []}
                self.reply("250 queued")
            elif verb == "QUIT":
                self.reply("221 bye")
                return
            else:
                self.reply("250 OK")


@contextmanager
def smtp_sink():
    """A server on a loopback port, serving until the block ends; ``received`` holds
    (envelope, data) per message, the envelope as {"from": ..., "to": [...]}."""
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), SmtpSession)
    server.daemon_threads = True
    server.received = []
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield server
    finally:
        server.shutdown()
        server.server_close()


@contextmanager
def fake_smtp(greeting):
    """A loopback server whose every connection is handed to ``greeting(conn, stop)``; ``accepted``
    is set once one comes. Its threads are daemons and it closes when the block ends."""
    server = socket.create_server(("127.0.0.1", 0))
    accepted = threading.Event()
    stop = threading.Event()

    def serve():
        server.settimeout(0.2)
        while not stop.is_set():
            try:
                conn, _ = server.accept()
            except OSError:
                continue
            accepted.set()
            threading.Thread(target=greeting, args=(conn, stop), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    try:
        yield server.getsockname(), accepted
    finally:
        stop.set()
        server.close()
