#!/usr/bin/python3
"""Runs the boolean benchmark (the engine and CGAL's corefinement) and the
Manifold peer under node on the same operands, and prints per case the
times, the time ratios and how far the volumes of the four results agree.

Usage: bench/bool/compare.py BUILD_DIR   (default build).  Manifold is run
when BUILD_DIR/bench-node/node_modules holds manifold-3d (npm install
manifold-3d there); otherwise its columns stay empty."""
import json, os, subprocess, sys

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else 'build')
bench = os.path.join(build, 'bench-bin')
here = os.path.dirname(os.path.abspath(__file__))
out = subprocess.run([os.path.join(bench, 'bool_bench'), '--benchmark_format=json',
                      '--benchmark_min_time=0.5', '--benchmark_repetitions=3',
                      '--benchmark_report_aggregates_only=true'],
                     check=True, capture_output=True, text=True).stdout
rows = {}
for b in json.loads(out)['benchmarks']:
    if b.get('aggregate_name') != 'median':
        continue
    engine, case = b['run_name'].split('/', 1)
    vols = [b['vol_union'], b['vol_inter'], b['vol_diff'], b['vol_diff2']]
    rows.setdefault(case, {})[engine] = (b['real_time'], vols, b['failed'])

node_dir = os.path.join(build, 'bench-node')
if os.path.isdir(os.path.join(node_dir, 'node_modules', 'manifold-3d')):
    operands = os.path.join(node_dir, 'operands.txt')
    subprocess.run([os.path.join(bench, 'bool_operands'), operands], check=True)
    peer = subprocess.run(['node', os.path.join(here, 'manifold_peer.mjs'), operands], cwd=node_dir,
                          check=True, capture_output=True, text=True).stdout
    for line in peer.splitlines():
        r = json.loads(line)
        rows.setdefault(r['name'], {})['manifold'] = (r['ms'], r['volumes'], 0)

def agree(a, b):
    return max(abs(x - y) / max(abs(x), abs(y), 1e-300) for x, y in zip(a, b))

print(f"{'case':18} {'ours ms':>9} {'CGAL ms':>9} {'CGAL/ours':>9} {'Manif ms':>9} {'ours/Manif':>10}"
      f" {'vol vs CGAL':>11} {'vol vs Manif':>12} {'failed':>6}")
for case, r in rows.items():
    ours = r.get('quillan')
    cgal = r.get('cgal')
    man = r.get('manifold')
    t = lambda x: f"{x[0]:9.3f}" if x else f"{'-':>9}"
    print(f"{case:18} {t(ours)} {t(cgal)} "
          f"{(cgal[0] / ours[0]) if ours and cgal else float('nan'):9.2f} {t(man)} "
          f"{(ours[0] / man[0]) if ours and man else float('nan'):10.2f} "
          f"{agree(ours[1], cgal[1]) if ours and cgal else float('nan'):11.1e} "
          f"{agree(ours[1], man[1]) if ours and man else float('nan'):12.1e} "
          f"{int(ours[2]) if ours else 0:6d}")
