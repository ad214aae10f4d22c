#!/usr/bin/env python3
"""Serves build-web/ on this machine, cross-origin isolated (the two headers
below), so the page's sound reaches its worklet through shared memory and
Firefox times frames finely; any static server works without them.

  scripts/serve-web.py [--port 8000] [--bind 127.0.0.1] [DIR]
"""
import argparse
import functools
import http.server
import os
import sys


class Isolated(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()


Isolated.extensions_map = {**Isolated.extensions_map, ".wasm": "application/wasm", ".js": "text/javascript",
                          ".webmanifest": "application/manifest+json"}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Serve the web build, cross-origin isolated.")
    parser.add_argument("dir", nargs="?", default=os.path.join(here, "..", "build-web"), help="the folder (build-web/)")
    parser.add_argument("--port", type=int, default=8000, help="port (8000)")
    parser.add_argument("--bind", default="127.0.0.1", help="address to listen on (127.0.0.1: this machine only)")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.dir, "index.html")):
        sys.exit(f"serve-web: no index.html in {args.dir}; run scripts/build-web.sh first")
    handler = functools.partial(Isolated, directory=args.dir)
    try:
        server = http.server.ThreadingHTTPServer((args.bind, args.port), handler)
    except OSError as e:
        sys.exit(f"serve-web: cannot listen on {args.bind}:{args.port}: {e.strerror}")
    print(f"serve-web: open http://{args.bind}:{args.port}/ (Ctrl+C ends)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
