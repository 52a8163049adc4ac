"""A stand-in for Binance's futures REST base on 127.0.0.1, for the window
test on an X server: candle requests get a gentle wave of 15-minute candles
ending now (so the home board's panels show charts, and their top bars),
an older page (endTime) and the 24-hour tickers get an empty list, anything
else 404. With --hold it answers nothing: each request is held open and
told by a line "held <path>". Prints its port on the first line, then
serves until killed.
Usage: python3 candle_peer.py [--hold]
"""
import http.server
import json
import math
import sys
import threading
import time
import urllib.parse

STEP_MS = 15 * 60 * 1000
HOLD = "--hold" in sys.argv[1:]
never = threading.Event()


def candles(limit):
    count = max(1, min(limit, 120))
    last = int(time.time() * 1000) // STEP_MS * STEP_MS
    rows = []
    for i in range(count):
        opened = last - (count - 1 - i) * STEP_MS
        o = 100 + 5 * math.sin(i / 6.0)
        c = 100 + 5 * math.sin((i + 1) / 6.0)
        rows.append([opened, "%.2f" % o, "%.2f" % (max(o, c) + 1), "%.2f" % (min(o, c) - 1), "%.2f" % c,
                     "10", opened + STEP_MS - 1, "1000", 5, "5", "500", "0"])
    return rows


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if HOLD:
            print("held " + self.path, flush=True)
            never.wait()
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        status, answer = 404, {"code": -1, "msg": "not served here"}
        if url.path == "/fapi/v1/klines":
            status = 200
            answer = [] if "endTime" in query else candles(int(query.get("limit", ["500"])[0]))
        elif url.path == "/fapi/v1/ticker/24hr":
            status, answer = 200, []
        body = json.dumps(answer).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
