#!/usr/bin/env python3
"""Runs the print road (gdifilter) and the peer road (Ghostscript's pbmraw
piped into foo2xqx) side by side on the comparison corpus and prints, per
document and resolution, the medians of wall time, CPU time and peak resident
memory of each road and the ratios of ours to the peer's.

    bench/print_compare.py [options]

    --corpus DIR       the corpus folder (default build/print-corpus; built
                       by bench/print_corpus.py when missing)
    --ours LABEL=PATH  a gdifilter to measure (repeatable, e.g. before= and
                       after=); default: build/bench-release's, built here
    --dpi 600,1200     resolutions (600: 1-bit KR8555; 1200: KS785-N DPI1200)
    --reps N           paired runs per document (default 3; the roads run
                       interleaved, in a new order each round)
    --one-thread       also run each gdifilter with GDIFILTER_THREADS=1
    --only REGEX       documents whose name matches
    --no-peer          leave the peer road out

The peer road is a benchmark oracle only (Debian's ghostscript and
printer-driver-foo2zjs, installed here when missing; nothing else needs them).
On a shared machine wall times move with the load: compare the ratios of
runs made together, and use CPU time or `perf stat -e instructions` where the
wall time is too noisy.
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import print_corpus  # noqa: E402

A4_PIXELS = {600: (4960, 7014), 1200: (9920, 14028)}


def ensure_packages():
    missing = [p for p in print_corpus.PACKAGES
               if subprocess.run(["dpkg", "-s", p], capture_output=True).returncode != 0]
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.run(sudo + ["apt-get", "install", "-y", "-q", "--no-install-recommends"] +
                       missing, check=True, stdout=subprocess.DEVNULL)


def build_ours():
    build = os.environ.get("VX_BENCH_BUILD", os.path.join(ROOT, "build/bench-release"))
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DVX_BENCH=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j", "6", "--target", "gdifilter"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build, "print/gdifilter/gdifilter")


def run_measured(commands, env=None):
    """Runs the commands as a pipeline (stdout of each into the next, the last
    one's into /dev/null); returns (wall s, cpu s, peak RSS KiB, ok)."""
    start = time.monotonic()
    procs = []
    prev = None
    devnull = open(os.devnull, "wb")
    for i, cmd in enumerate(commands):
        last = i == len(commands) - 1
        p = subprocess.Popen(cmd, stdin=prev if prev is not None else subprocess.DEVNULL,
                             stdout=devnull if last else subprocess.PIPE,
                             stderr=subprocess.DEVNULL, env=env)
        if prev is not None:
            prev.close()
        prev = p.stdout
        procs.append(p)
    cpu, rss, ok = 0.0, 0, True
    for p in procs:
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        ok = ok and p.returncode == 0
        cpu += usage.ru_utime + usage.ru_stime
        rss = max(rss, usage.ru_maxrss)
    wall = time.monotonic() - start
    devnull.close()
    return wall, cpu, rss, ok


def npages(path):
    out = subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True)
    return int(out.stdout.strip() or 0)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--corpus", default=os.path.join(ROOT, "build/print-corpus"))
    ap.add_argument("--ours", action="append", default=[])
    ap.add_argument("--dpi", default="600,1200")
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--one-thread", action="store_true")
    ap.add_argument("--only", default="")
    ap.add_argument("--no-peer", action="store_true")
    args = ap.parse_args()

    ensure_packages()
    if not os.path.isdir(args.corpus) or not os.listdir(args.corpus):
        subprocess.run([sys.executable, os.path.join(HERE, "print_corpus.py"), args.corpus],
                       check=True)
    ours = [tuple(o.split("=", 1)) for o in args.ours] or [("ours", build_ours())]
    dpis = [int(d) for d in args.dpi.split(",") if d]
    docs = sorted(f for f in os.listdir(args.corpus)
                  if f.endswith(".pdf") and re.search(args.only, f))
    classes = {name + ".pdf": cls for name, _s, _p, cls in print_corpus.REAL}

    work = tempfile.mkdtemp(prefix="printcmp.")
    os.makedirs(os.path.join(work, "root"))
    base_env = dict(os.environ, PRINTER="bench", FINAL_CONTENT_TYPE="application/vnd.cups-pdf",
                    VX_ROOT=os.path.join(work, "root"),
                    VX_NOTIFY_DIR=os.path.join(work, "notify"), TMPDIR=work)
    ppd_dir = os.path.join(ROOT, "print/gdifilter/ppd")

    roads = []  # (label, peer?, threads)
    for label, _path in ours:
        roads.append((label, False, None))
        if args.one_thread:
            roads.append((label + "/1t", False, 1))
    if not args.no_peer:
        roads.append(("peer", True, None))
    paths = dict(ours)

    def command(road, doc, dpi):
        label, peer, threads = road
        pdf = os.path.join(args.corpus, doc)
        if peer:
            w, h = A4_PIXELS[dpi]
            gs = ["gs", "-q", "-dBATCH", "-dSAFER", "-dNOPAUSE", "-sDEVICE=pbmraw",
                  "-r%d" % dpi, "-sPAPERSIZE=a4", "-dFIXEDMEDIA", "-dPDFFitPage",
                  "-sOutputFile=-", pdf]
            return [gs, ["foo2xqx", "-r%dx%d" % (dpi, dpi), "-g%dx%d" % (w, h), "-p9"]], None
        env = dict(base_env)
        if dpi == 1200:
            env["PPD"], opts = os.path.join(ppd_dir, "Varnix_KS785-N.ppd"), "DPI1200=True"
        else:
            env["PPD"], opts = os.path.join(ppd_dir, "Varnix_KR8555.ppd"), ""
        if threads:
            env["GDIFILTER_THREADS"] = str(threads)
        return [[paths[label.split("/")[0]], "1", "bench", "bench", "1", opts, pdf]], env

    print("%d cores, load %s; %d documents, %d paired runs each" % (
        os.cpu_count(), " ".join("%.1f" % l for l in os.getloadavg()), len(docs), args.reps))
    head = "%-22s %5s %4s" % ("document", "pages", "dpi")
    for road in roads:
        head += " | %-12s %7s %7s %6s" % (road[0], "wall s", "cpu s", "MiB")
    if not args.no_peer:
        head += " | " + " ".join("%s/peer" % r[0] for r in roads if not r[1])
    print(head)
    rows = []
    for doc in docs:
        pages = npages(os.path.join(args.corpus, doc))
        for dpi in dpis:
            results = {r: [] for r in roads}
            for _ in range(args.reps):
                order = list(roads)
                random.shuffle(order)
                for road in order:
                    cmds, env = command(road, doc, dpi)
                    results[road].append(run_measured(cmds, env))
            line = "%-22s %5d %4d" % (doc[:-4][:22], pages, dpi)
            med = {}
            for road in roads:
                runs = results[road]
                wall = statistics.median(r[0] for r in runs)
                cpu = statistics.median(r[1] for r in runs)
                rss = max(r[2] for r in runs) / 1024
                ok = all(r[3] for r in runs)
                med[road] = (wall, cpu, rss, ok)
                line += " | %-12s %7.2f %7.2f %6.0f" % ("" if ok else "FAILED", wall, cpu, rss)
            if not args.no_peer:
                peer = med[roads[-1]][0]
                line += " | " + " ".join("%5.2f" % (med[r][0] / peer) for r in roads if not r[1])
            print(line, flush=True)
            rows.append((doc, pages, dpi, med))
    shutil.rmtree(work, ignore_errors=True)

    # Aims: memory per resolution on every document, and the worst ratios.
    print()
    for label, _p in ours:
        road = (label, False, None)
        for dpi, aim in ((600, 128), (1200, 400)):
            over = [(d, m[road][2]) for d, _n, r, m in rows if r == dpi and m[road][2] > aim]
            done = [1 for _d, _n, r, _m in rows if r == dpi]
            if done:
                print("%s at %d dpi: %d of %d documents over %d MiB%s" % (
                    label, dpi, len(over), len(done), aim,
                    (": " + ", ".join("%s %.0f" % (d[:-4], v) for d, v in over)) if over else ""))
        if not args.no_peer:
            for r in [x for x in roads if x[0].split("/")[0] == label and not x[1]]:
                for dpi in dpis:
                    ratios = [(m[r][0] / m[roads[-1]][0], d) for d, _n, res, m in rows
                              if res == dpi]
                    if not ratios:
                        continue
                    worst = max(ratios)
                    by_class = {}
                    for ratio, d in ratios:
                        c = classes.get(d, d[:-4].split("-")[0])
                        by_class[c] = max(by_class.get(c, 0), ratio)
                    print("%s at %d dpi: worst %.2f (%s); worst by class: %s" % (
                        r[0], dpi, worst[0], worst[1][:-4],
                        ", ".join("%s %.2f" % kv for kv in sorted(by_class.items()))))


if __name__ == "__main__":
    main()
