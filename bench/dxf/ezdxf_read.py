"""Times ezdxf reading the file dxf_bench leaves behind, for comparison:
    /usr/bin/python3 bench/dxf/ezdxf_read.py [FILE]
FILE defaults to $QUILLAN_DXF_BENCH_FILE, else /tmp/quillan-dxf-bench.dxf."""
import os
import sys
import time

import ezdxf

path = sys.argv[1] if len(sys.argv) > 1 else os.environ.get(
    "QUILLAN_DXF_BENCH_FILE", "/tmp/quillan-dxf-bench.dxf")
size = os.path.getsize(path)
start = time.perf_counter()
doc = ezdxf.readfile(path)
seconds = time.perf_counter() - start
entities = len(doc.modelspace())
print(f"ezdxf {ezdxf.__version__}: read {size / 1e6:.1f} MB, {entities} entities, "
      f"in {seconds:.2f} s = {size / 1e6 / seconds:.2f} MB/s")
